/*
 * Checks how download preferences turn into a browser choice and a folder. The data-driven tests
 * pair a _data() slot, which Qt Test runs first to build the rows, with a slot of the same name
 * that fetches one row at a time. Raw browser names are tried directly, the default folder is
 * derived from a prepared desktop configuration, and both settings are then read back through a
 * fake store. No state is shared between tests beyond the process environment.
 */
#include "DesktopHome.h"
#include "DownloadBrowser.h"
#include "DownloadSettings.h"
#include "FakeSettingsStore.h"
#include "FileUrl.h"

#include <QDir>
#include <QtTest>

class TestDownloadSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        // Rows with known = false carry 0 only as a filler: the body compares this column when a
        // browser was found.
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QStringLiteral("none") << true << int(DownloadBrowser::None);
        QTest::newRow("chrome") << QStringLiteral("chrome") << true << int(DownloadBrowser::Chrome);
        QTest::newRow("edge") << QStringLiteral("edge") << true << int(DownloadBrowser::Edge);
        QTest::newRow("safari, only on macOS") << QStringLiteral("safari") << false << 0;
        QTest::newRow("firefox") << QStringLiteral("firefox") << true << int(DownloadBrowser::Firefox);
        QTest::newRow("capitalised") << QStringLiteral("Chrome") << false << 0;
        QTest::newRow("padded") << QStringLiteral(" chrome") << false << 0;
        QTest::newRow("other browser") << QStringLiteral("opera") << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
    }
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        QFETCH(int, expected);
        const auto browser = DownloadBrowser::fromRawValue(raw);
        QCOMPARE(browser.has_value(), known);
        // A failed QCOMPARE returns from the slot, so browser holds a value whenever this branch
        // is entered.
        if (known) {
            QCOMPARE(int(browser->value()), expected);
            QCOMPARE(browser->rawValue(), raw);
            QCOMPARE(browser->id(), raw);
        }
    }

    void casesInPickerOrderWithTitles()
    {
        QStringList raws, titles;
        for (const DownloadBrowser b : DownloadBrowser::allCases()) {
            raws << b.rawValue();
            titles << b.title();
        }
        // The order counts as well as the content: a new case has to be put at its place in both
        // lists.
        QCOMPARE(raws, QStringList({"none", "chrome", "edge", "firefox"}));
        QCOMPARE(titles, QStringList({"不使用登录状态", "Chrome", "Edge", "Firefox"}));
    }

    void defaultDirectoryIsDownloadsWithoutTrailingSlash()
    {
        const QString path = DownloadSettings::defaultDirectoryPath();
        QVERIFY(QDir::isAbsolutePath(path));
        QVERIFY(!path.endsWith(QLatin1Char('/')));
        // cleanPath() drops a trailing slash, so the home folder is recognised however homePath()
        // spells it.
        QVERIFY(path != QDir::cleanPath(QDir::homePath()));
        QCOMPARE(DownloadSettings::defaultDirectoryURL().toLocalFile(), path);
    }

    // The folder the desktop names, by the bytes of its name: one named in
    // another encoding than UTF-8, or in such a home folder, is that one.
    void defaultDirectoryFromTheDesktop_data()
    {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("line"); // of user-dirs.dirs; empty: no file
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("none named") << QByteArray("me") << QByteArray() << QByteArray("@HOME@/Downloads");
        // The \xe9 escape ends at "t" because that is no hex digit; a following letter from a to f
        // would be swallowed into it. The bytes E9 74 E9 are not valid UTF-8.
        QTest::newRow("under $HOME, in Latin-1") << QByteArray("me")
                                                 << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Downloads-\xe9t\xe9\"")
                                                 << QByteArray("@HOME@/Downloads-\xe9t\xe9");
        QTest::newRow("absolute, in Latin-1, trailing slash") << QByteArray("me")
                                                              << QByteArray("XDG_DOWNLOAD_DIR=\"@HOME@/dl-\xe9t\xe9/\"")
                                                              << QByteArray("@HOME@/dl-\xe9t\xe9");
        QTest::newRow("home folder in Latin-1") << QByteArray("h\xe9t\xe9") << QByteArray()
                                                << QByteArray("@HOME@/Downloads");
        QTest::newRow("home folder in Latin-1, named under $HOME")
            << QByteArray("h\xe9t\xe9") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/下载\"") << QByteArray("@HOME@/下载");
        QTest::newRow("the home folder itself") << QByteArray("me") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"")
                                                << QByteArray("@HOME@/Downloads");
        // Without the C++ escaping the value reads $HOME/a \"b\" \$c, and each backslash must go
        // while the character after it stays, giving a "b" $c.
        QTest::newRow("shell escapes") << QByteArray("me") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c\"")
                                       << QByteArray("@HOME@/a \"b\" $c");
    }
    void defaultDirectoryFromTheDesktop()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        DesktopHome desktop(home, line);
        QVERIFY(desktop.isReady());
        expected.replace("@HOME@", desktop.path());
        // The strict check is on bytes. Decoding may turn different invalid bytes into the same
        // replacement character, so the QString comparison below could not tell such names apart.
        QCOMPARE(FileUrl::nativePath(DownloadSettings::defaultDirectoryURL()), expected);
        QCOMPARE(DownloadSettings::defaultDirectoryPath(), QFile::decodeName(expected));
    }

    // The page and the settings sheet read the same keys with the same defaults.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("directory");
        QTest::addColumn<QVariant>("browser");
        QTest::addColumn<QString>("expectedDirectory");
        QTest::addColumn<QString>("expectedBrowser");
        // Taken while the rows are built, so the environment must name the same folder when the
        // body runs.
        const QString def = DownloadSettings::defaultDirectoryPath();
        QTest::newRow("missing") << QVariant() << QVariant() << def << "none";
        QTest::newRow("stored") << QVariant(QStringLiteral("/data/视频")) << QVariant(QStringLiteral("firefox"))
                                << "/data/视频" << "firefox";
        // QVariant would convert these to "42" and "true", so the reader has to check the stored
        // type rather than just call toString().
        QTest::newRow("wrong types") << QVariant(42) << QVariant(true) << def << "none";
        QTest::newRow("unknown browser") << QVariant(QStringLiteral("/d")) << QVariant(QStringLiteral("Chrome"))
                                         << "/d" << "none";
        QTest::newRow("safari") << QVariant(QStringLiteral("/d")) << QVariant(QStringLiteral("safari")) << "/d"
                                << "none";
    }
    void storedValues()
    {
        QFETCH(QVariant, directory);
        QFETCH(QVariant, browser);
        QFETCH(QString, expectedDirectory);
        QFETCH(QString, expectedBrowser);
        FakeSettingsStore settings;
        // An invalid QVariant stands for a key that was never written, which differs from a key
        // holding an empty value.
        if (directory.isValid())
            settings.setValue(QStringLiteral("downloadDirectory"), directory);
        if (browser.isValid())
            settings.setValue(QStringLiteral("downloadBrowser"), browser);
        QCOMPARE(DownloadSettings::directoryPath(settings), expectedDirectory);
        QCOMPARE(DownloadSettings::browser(settings).rawValue(), expectedBrowser);
        // Reading never writes the default back.
        QCOMPARE(settings.contains(QStringLiteral("downloadDirectory")), directory.isValid());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadSettings)
#include "tst_downloadsettings.moc"
