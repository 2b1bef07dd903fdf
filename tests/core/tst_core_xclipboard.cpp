#include "../platform/PrivateXServer.h"

#include "AuthStore.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "ImageCodec.h"
#include "PlainJson.h"
#include "QtClipboard.h"
#include "QtHttpTransport.h"
#include "X11Workspace.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Capture from the real CLIPBOARD of a display of our own, filled by other
// programs: xclip (one format a run) and a small Qt program offering several.
class TestCoreXClipboard : public QObject
{
    Q_OBJECT

    const QString phone = QStringLiteral("13800000041");
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QTemporaryDir> m_cloudDir;
    QTemporaryDir m_files;
    std::unique_ptr<DevCloudServer> m_cloud;
    QtHttpTransport m_http;
    FakeKeychain m_keychain;
    FakeSettingsStore m_settings;
    std::unique_ptr<QtClipboard> m_clipboard;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ClipboardStore> m_store;
    std::vector<std::unique_ptr<QProcess>> m_owners;

    ClipboardStore &store() { return *m_store; }

    void endOwners()
    {
        for (const auto &process : m_owners) {
            process->kill();
            process->waitForFinished();
        }
        m_owners.clear();
    }

    // Another program takes the clipboard; true once the store made an entry of it.
    bool offerWithXclip(const QString &target, const QByteArray &bytes)
    {
        auto process = std::make_unique<QProcess>();
        QStringList args = {"-quiet", "-selection", "clipboard"};
        if (!target.isEmpty())
            args << "-t" << target;
        process->start(QStringLiteral("xclip"), args << "-i");
        if (!process->waitForStarted())
            return false;
        process->write(bytes);
        process->closeWriteChannel();
        m_owners.push_back(std::move(process));
        return waitForEntry();
    }

    bool offerWithHelper(const QStringList &formats)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(CLIPBOARD_HELPER), formats);
        if (!process->waitForStarted())
            return false;
        m_owners.push_back(std::move(process));
        return waitForEntry();
    }

    bool waitForEntry()
    {
        const int changesBefore = m_clipboard->changeCount();
        const qsizetype itemsBefore = store().items().size();
        if (!QTest::qWaitFor([&] { return m_clipboard->changeCount() > changesBefore; }, 10000))
            return false;
        // A poll or two after the change.
        return QTest::qWaitFor([&] { return store().items().size() != itemsBefore; }, 800);
    }

    // Reads the clipboard as another program would, without blocking our own answer.
    QByteArray readWithXclip(const QString &target)
    {
        QProcess reader;
        reader.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
        if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000))
            return QByteArray("<timeout>");
        return reader.readAllStandardOutput();
    }

    static QByteArray pngBytes(QSize size = {6, 4})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QString touch(const QString &name)
    {
        QFile f(m_files.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }

private Q_SLOTS:
    void init()
    {
        m_settings.remove("captureText");
        m_settings.remove("captureURLs");
        m_settings.remove("captureImages");
        m_settings.remove("captureRichText");
        m_dataDir = std::make_unique<QTemporaryDir>();
        m_cloudDir = std::make_unique<QTemporaryDir>();
        m_cloud = std::make_unique<DevCloudServer>(m_cloudDir->path());
        m_cloud->setPasswordIterations(1000);
        QVERIFY(m_cloud->listen());
        m_cloud->addAccount(phone, "pass-1234");
        const auto token = m_cloud->issueToken(phone);
        QVERIFY(token);
        m_keychain.items.insert({"app.mirelo.test.core.auth", AuthStore::keychainAccount()}, token->toUtf8());
        m_clipboard = std::make_unique<QtClipboard>();
        m_workspace = std::make_unique<X11Workspace>();
        m_auth = std::make_unique<AuthStore>(m_http, m_keychain, m_cloud->baseUrl(), "app.mirelo.test.core.auth");
        m_store = std::make_unique<ClipboardStore>(*m_auth, *m_clipboard, *m_workspace, m_settings, m_dataDir->path());
        QTRY_VERIFY(m_auth->currentUser().has_value());
        QTest::qWait(300); // the account's reload has run
    }

    void cleanup()
    {
        endOwners();
        m_store.reset();
        m_auth.reset();
        m_workspace.reset();
        m_clipboard.reset();
        m_cloud.reset();
    }

    void tiffSupportIsInstalled()
    {
        QVERIFY2(ImageCodec::canWriteTiff(), "the Qt TIFF image plugin (qt6-image-formats-plugins) is missing");
    }

    void plainTextAndLinks()
    {
        QVERIFY(offerWithXclip({}, " \n第一段 text \n"));
        ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::text);
        QCOMPARE(item.title(), QStringLiteral("第一段 text"));
        QCOMPARE(item.text(), QStringLiteral("第一段 text"));

        QVERIFY(offerWithXclip({}, "  HTTPS://example.com/path?q=1\n"));
        item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::url);
        QCOMPARE(item.title(), QStringLiteral("HTTPS://example.com/path?q=1"));
        QCOMPARE(store().items().size(), 2);
    }

    void htmlComesWithText()
    {
        // HTML alone is no text: nothing to capture.
        QVERIFY(!offerWithXclip("text/html", "<b>only html</b>"));
        QVERIFY(offerWithHelper({"text/plain=粗体", "text/html=<b>粗体</b>", "text/rtf={\\rtf1 b}"}));
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.title(), QStringLiteral("粗体"));
        QCOMPARE(item.html(), QStringLiteral("<b>粗体</b>"));
        QVERIFY(item.rtfPath());
        QFile rtf(*item.rtfPath());
        QVERIFY(rtf.open(QIODevice::ReadOnly));
        QCOMPARE(rtf.readAll(), QByteArray("{\\rtf1 b}"));
        QCOMPARE(item.source(), QStringLiteral("clipboard_helper"));

        m_settings.setValue("captureRichText", false);
        QVERIFY(offerWithHelper({"text/plain=粗体", "text/html=<b>粗体</b>"}));
        QVERIFY(!store().items().first().html());
    }

    void fileList()
    {
        const QString a = touch("报告 一.txt");
        const QString b = touch("b.png");
        const QByteArray uris = QUrl::fromLocalFile(a).toEncoded() + "\r\n" + QUrl::fromLocalFile(b).toEncoded() + "\r\n";
        m_settings.setValue("captureText", false);
        m_settings.setValue("captureImages", false);
        QVERIFY(offerWithXclip("text/uri-list", uris));
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::text);
        QCOMPARE(item.title(), QStringLiteral("报告 一.txt、b.png"));
        QCOMPARE(item.fileURLs(), (QStringList{a, b}));
    }

    void image()
    {
        QVERIFY(offerWithXclip("image/png", pngBytes()));
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::image);
        QCOMPARE(item.title(), QStringLiteral("图片"));
        QVERIFY(item.imagePath()->endsWith(".tiff"));
        QImageReader reader(*item.imagePath());
        QCOMPARE(reader.format(), QByteArray("tiff"));
        QCOMPARE(reader.read().size(), QSize(6, 4));
    }

    void settingsRefuse()
    {
        m_settings.setValue("captureText", false);
        QVERIFY(!offerWithXclip({}, "words"));
        m_settings.setValue("captureURLs", false);
        QVERIFY(!offerWithXclip({}, "https://example.com"));
        m_settings.setValue("captureImages", false);
        QVERIFY(!offerWithXclip("image/png", pngBytes()));
        QVERIFY(store().items().isEmpty());
    }

    void secretsAreNotCaptured()
    {
        QVERIFY(!offerWithHelper({"text/plain=hunter2", "x-kde-passwordManagerHint=secret"}));
        QVERIFY(!offerWithHelper({"text/plain=hunter2", "org.nspasteboard.ConcealedType="}));
        QVERIFY(store().items().isEmpty());
        QFile history(m_dataDir->path() + "/MireloNative/users/" + PlainJson::uuidText(m_auth->currentUser()->id)
                      + "/clipboard-items.json");
        if (history.open(QIODevice::ReadOnly))
            QVERIFY(!history.readAll().contains("hunter2"));
    }

    void copyPutsTheEntryBack()
    {
        QVERIFY(offerWithXclip({}, "往返 text"));
        endOwners(); // xclip gone: the clipboard is empty again
        QTest::qWait(300);
        const int count = store().items().size();
        store().copy(store().items().first());
        QCOMPARE(QString::fromUtf8(readWithXclip("UTF8_STRING")), QStringLiteral("往返 text"));
        QTest::qWait(600);
        QCOMPARE(store().items().size(), count);

        // An image entry goes back as an image.
        QVERIFY(offerWithXclip("image/png", pngBytes()));
        store().copy(store().items().first());
        QCOMPARE(QImage::fromData(readWithXclip("image/png")).size(), QSize(6, 4));
        QTest::qWait(600);
        QCOMPARE(store().items().size(), count + 1);
    }
};

MIRELO_PRIVATE_X_TEST_MAIN(TestCoreXClipboard)
#include "tst_core_xclipboard.moc"
