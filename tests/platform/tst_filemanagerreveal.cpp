/*
 * Checks that revealing a file asks the file manager on the session bus to show it, and that the
 * folder is opened through QDesktopServices when no file manager is there. The first test
 * registers a fake manager and compares the path it receives byte for byte; the second relies on
 * that service being gone again. Both share m_catcher, which must still be empty when the second
 * one starts, since it expects exactly one URL.
 */
#include "FileUrl.h"
#include "QtDesktopOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for a file manager on the session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// Receives what would have been handed to xdg-open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class TestFileManagerReveal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    UrlCatcher m_catcher;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus of scripts/test");
        // From here on, file URLs opened in this process go to the catcher's slot instead of to a
        // desktop program.
        QDesktopServices::setUrlHandler("file", &m_catcher, "open");
    }

    // Any path, also one in a folder whose name is not UTF-8, reaches the
    // file manager byte for byte.
    void selectsTheFileThroughTheFileManager_data()
    {
        QTest::addColumn<QByteArray>("path"); // below the test's folder
        QTest::newRow("Chinese name") << QByteArray("/视频 [1].mp4");
        QTest::newRow("folder name that is not UTF-8") << QByteArray("/dl-\xe9t\xe9/v 100%.mp4");
    }
    void selectsTheFileThroughTheFileManager()
    {
        QFETCH(QByteArray, path);
        // A named connection of its own makes the fake manager a separate client of the bus, apart
        // from sessionBus().
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
        FakeFileManager manager;
        QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
        const QByteArray file = QFile::encodeName(m_dir.path()) + path;
        QtDesktopOpener opener;
        opener.revealFile(FileUrl::fromNativePath(file));
        // The fake manager lives in this thread, so the call reaches it only while the event loop
        // runs.
        QTRY_COMPARE(manager.shown.size(), 1);
        const QUrl shown(manager.shown.first(), QUrl::StrictMode);
        QVERIFY(shown.isLocalFile());
        // The comparison is made on bytes because text would lose the byte E9. In the URI it
        // travels as %E9, and the percent sign of 100% as %25.
        QCOMPARE(QByteArray::fromPercentEncoding(shown.path(QUrl::FullyEncoded).toLatin1()), file);
        QVERIFY(m_catcher.urls.isEmpty()); // the file is never opened
        bus.unregisterService("org.freedesktop.FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }

    void opensTheFolderWithoutAFileManager()
    {
        // The bus may still list the service for a moment after the previous test has let it go.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
        QtDesktopOpener opener;
        opener.revealFile(QUrl::fromLocalFile(m_dir.filePath("a.mp4")));
        QTRY_COMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
    }
};

QTEST_MAIN(TestFileManagerReveal)
#include "tst_filemanagerreveal.moc"
