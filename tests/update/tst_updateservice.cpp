/*
 * Drives an UpdateService through real HTTP exchanges with a loopback server and checks what comes
 * out: status texts, signals, files on disk and the addresses handed to the desktop opener. Most
 * tests build a Rig, set routes, run a check and then an install, because an install acts only on
 * a release that a check found to be newer. Service and server share one thread, so the waits have
 * to run the event loop. Routes may be swapped between the check and the install to make the
 * download alone go wrong.
 */
#include "FakeDesktopOpener.h"
#include "LocalHttpServer.h"
#include "QtHttpTransport.h"
#include "UpdatePackage.h"
#include "UpdateService.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <memory>

namespace {

// The status texts are compared whole, so a change of wording in the service has to be repeated
// here.
const QString kNotConfigured = QStringLiteral("更新服务尚未配置，请先在发布服务器提供更新清单。");
const QString kUpToDate = QStringLiteral("当前已是最新版本");
const QString kOpened = QStringLiteral("更新包已打开，请按系统提示完成安装。");
// 16 bytes: the literal keeps its embedded zero byte, and 0xff is not valid UTF-8. A package cut
// at the zero or passed through a text conversion would therefore differ from this one.
const QByteArray kPackage = "package bytes\0\x01\xff"_qba;

// The values go into the JSON unescaped, so neither may hold a quote or a backslash. Both places
// are filled in one pass, so a "%2" inside the version would stay as it is.
QByteArray manifest(const QString &version, const QString &url)
{
    return QStringLiteral(R"({"version":"%1","downloadURL":"%2","notes":"修复若干问题"})")
        .arg(version, url)
        .toUtf8();
}

// One service against a loopback server, with a private update folder.
struct Rig
{
    LocalHttpServer server;
    QtHttpTransport transport;
    FakeDesktopOpener opener;
    QTemporaryDir root;
    // Declared last and so destroyed first, while the transport and opener it was built with still
    // exist.
    std::unique_ptr<UpdateService> service;

    // Only a null address stands for the rig's own server; an empty one that is not null is passed
    // on unchanged, which is why isNull() is asked and not isEmpty().
    explicit Rig(const QString &currentVersion = QStringLiteral("1.2"), const QString &manifestUrl = {})
    {
        make(manifestUrl.isNull() ? server.url(QStringLiteral("/manifest.json")) : manifestUrl, currentVersion);
    }
    // Sets the folder before any check or install can run, so the rig stays out of the default
    // cache folder. A further call destroys the former service, and references taken from it end
    // with it.
    void make(const QString &manifestUrl, const QString &currentVersion)
    {
        service = std::make_unique<UpdateService>(transport, opener, manifestUrl, currentVersion);
        service->setUpdateFolder(folder());
    }
    // Not created here: a test that wants something planted in the folder beforehand makes it
    // itself. The temporary root takes it away at the end.
    QString folder() const { return root.filePath(QStringLiteral("updates")); }

    // True means that the check ended within 30 seconds, not that it succeeded; the status message
    // tells that. When a check is already running, the call starts no second one and just waits
    // for the first.
    bool check(bool silent = false)
    {
        service->checkForUpdates(silent);
        return QTest::qWaitFor([&] { return !service->isChecking(); }, 30000);
    }
    // Like check(), it reports only that the install ended, whether by success, failure or
    // refusal. Called during a running install, it waits for that one.
    bool install()
    {
        service->installLatest();
        return QTest::qWaitFor([&] { return !service->isInstalling(); }, 30000);
    }
    // A checked release of `version` served from `packagePath`.
    void offer(const QString &version, const QString &packagePath, const QByteArray &body = kPackage)
    {
        // The version must be newer than the rig's current one (1.2 by default), or the last line
        // fails. Tests that need a broken download change the package's route after this call,
        // since it serves the path itself.
        server.serve(QStringLiteral("/manifest.json"), 200, manifest(version, server.url(packagePath)));
        server.serve(packagePath, 200, body);
        QVERIFY(check());
        QVERIFY2(service->updateAvailable(), qPrintable(service->statusMessage()));
    }
};

} // namespace

// Holds no members, so the tests share no state and each can run alone. Slots ending in _data are
// not tests: they fill the table whose rows the slot of the same name fetches.
class TestUpdateService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The last row would be a good address without its blanks; it pins that the service does not
    // trim them away.
    void notConfigured_data()
    {
        QTest::addColumn<QString>("manifestUrl");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " \t\n";
        QTest::newRow("not a URL") << "http://exa mple.com/m.json";
        QTest::newRow("blanks around") << " http://example.com/m.json ";
    }
    void notConfigured()
    {
        QFETCH(QString, manifestUrl);
        Rig rig(QStringLiteral("1.2"), manifestUrl);
        UpdateService &s = *rig.service;
        QSignalSpy status(&s, &UpdateService::statusMessageChanged);
        QSignalSpy checking(&s, &UpdateService::isCheckingChanged);
        QSignalSpy release(&s, &UpdateService::latestReleaseChanged);

        s.checkForUpdates(true); // the start-up check stays quiet
        QCOMPARE(status.size(), 0);
        QCOMPARE(s.statusMessage(), QString());

        // A check the user asked for says why nothing happens. The checking flag must not flicker
        // on the way, hence no change signal at all.
        s.checkForUpdates();
        QCOMPARE(status.size(), 1);
        QCOMPARE(s.statusMessage(), kNotConfigured);
        QCOMPARE(checking.size(), 0);
        QVERIFY(!s.isChecking());
        QCOMPARE(release.size(), 0);
        QVERIFY(rig.server.requestedPaths.isEmpty());
    }

    void currentVersionDefaultsWhenBuildHasNone()
    {
        // The braces matter: `Rig rig(QString());` would declare a function instead of a variable.
        Rig rig{QString()};
        QCOMPARE(rig.service->currentVersion(), QStringLiteral("0.2.0"));
        Rig other(QStringLiteral("1.4.1"));
        QCOMPARE(other.service->currentVersion(), QStringLiteral("1.4.1"));
    }

    // file:, data: and the like would read local data into the release.
    void manifestMustBeWeb_data()
    {
        QTest::addColumn<QString>("manifestUrl");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("data") << "data:application/json;base64,e30=";
        QTest::newRow("qrc") << "qrc:/manifest.json";
    }
    void manifestMustBeWeb()
    {
        QFETCH(QString, manifestUrl);
        // Unlike a service that is not configured, a wrong scheme is reported by the silent check
        // too. Each pass builds a new rig, so the message of the first cannot satisfy the second.
        for (const bool silent : {true, false}) {
            Rig rig(QStringLiteral("1.2"), manifestUrl);
            QVERIFY(rig.check(silent));
            QVERIFY2(rig.service->statusMessage().startsWith(QStringLiteral("检查更新失败：")),
                     qPrintable(rig.service->statusMessage()));
            QVERIFY(!rig.service->latestRelease());
        }
    }

    void checkReportsProgressThenResult()
    {
        Rig rig;
        rig.server.serve(QStringLiteral("/manifest.json"), 200, manifest(QStringLiteral("1.3"), rig.server.url("/a.deb")));
        UpdateService &s = *rig.service;
        // Created before the check starts, so that the first change of the flag is counted as
        // well.
        QSignalSpy checking(&s, &UpdateService::isCheckingChanged);
        QSignalSpy available(&s, &UpdateService::updateAvailableChanged);
        s.checkForUpdates(true);
        // The flag and the progress text are already set when checkForUpdates() returns, before
        // the event loop has run.
        QVERIFY(s.isChecking());
        QCOMPARE(s.statusMessage(), QStringLiteral("正在检查更新…"));
        // Waits for the check begun above. The single entry in requestedPaths at the end proves
        // that it did not start another.
        QVERIFY(rig.check());
        // One change to checking and one back.
        QCOMPARE(checking.size(), 2);
        QCOMPARE(available.size(), 1);
        QCOMPARE(s.statusMessage(), QStringLiteral("发现新版本 v1.3"));
        QCOMPARE(rig.server.requestedPaths, QStringList{QStringLiteral("/manifest.json")});
    }

    void releaseAgainstCurrentVersion_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("available");
        QTest::newRow("newer") << "1.3.0" << "1.2" << true;
        // Parts compare as numbers: 10 is greater than 9, whereas a text comparison would put
        // "1.10" before "1.9".
        QTest::newRow("1.10 after 1.9") << "1.10" << "1.9" << true;
        // Pins that a pre-release such as 1.0-beta2 is offered over 1.1, although the usual order
        // of releases would place it earlier.
        QTest::newRow("beta digits") << "1.0-beta2" << "1.1" << true;
        // A missing part counts as zero, so 1.2.0 and 1.2 are the same version.
        QTest::newRow("equal with trailing zero") << "1.2.0" << "1.2" << false;
        QTest::newRow("equal") << "0.2.0" << "" << false;
        QTest::newRow("older") << "1.1.9" << "1.2" << false;
    }
    void releaseAgainstCurrentVersion()
    {
        QFETCH(QString, release);
        QFETCH(QString, current);
        QFETCH(bool, available);
        Rig rig(current);
        rig.server.serve(QStringLiteral("/manifest.json"), 200, manifest(release, rig.server.url("/a.deb")));
        QVERIFY(rig.check());
        UpdateService &s = *rig.service;
        QCOMPARE(s.updateAvailable(), available);
        // The message repeats the version as the manifest spells it, so "1.3.0" gives "v1.3.0"
        // with its zero kept.
        QCOMPARE(s.statusMessage(), available ? QStringLiteral("发现新版本 v") + release : kUpToDate);
        // Kept whatever its version.
        QVERIFY(s.latestRelease());
        QCOMPARE(s.latestRelease()->version, release);
    }

    // Two spellings of the address key are accepted. The snake-case one is used only when the
    // camel-case one is absent or null; a camel-case value that is present but unusable fails the
    // check. The reasons differ as well: an absent or null version counts as missing data, while a
    // version of the wrong type, a bad address or no address at all counts as a wrong format.
    void manifestVariants_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("url");   // empty: the check fails
        QTest::addColumn<QString>("notes"); // null: none
        QTest::addColumn<QString>("reason");
        const QString malformed = QStringLiteral("未能读取数据，因为它的格式不正确。");
        const QString missing = QStringLiteral("未能读取数据，因为数据缺失。");
        QTest::newRow("camel case") << R"({"version":"2.0","downloadURL":"https://h/a.deb","notes":"n"})"_qba
                                    << "https://h/a.deb" << "n" << "";
        QTest::newRow("snake case only") << R"({"version":"2.0","download_url":"https://h/b.deb"})"_qba
                                         << "https://h/b.deb" << QString() << "";
        QTest::newRow("camel null, snake used")
            << R"({"version":"2.0","downloadURL":null,"download_url":"https://h/b.deb"})"_qba << "https://h/b.deb"
            << QString() << "";
        QTest::newRow("camel wins") << R"({"version":"2.0","downloadURL":"https://h/a.deb","download_url":"https://h/b.deb"})"_qba
                                    << "https://h/a.deb" << QString() << "";
        QTest::newRow("notes null, extra keys") << R"({"version":"2.0","downloadURL":"https://h/a.deb","notes":null,"x":[1]})"_qba
                                                << "https://h/a.deb" << QString() << "";
        QTest::newRow("empty camel not rescued by snake")
            << R"({"version":"2.0","downloadURL":"","download_url":"https://h/b.deb"})"_qba << "" << QString() << malformed;
        // A blank inside the address is not quietly encoded as %20; the manifest is rejected.
        QTest::newRow("unparsable address") << R"({"version":"2.0","downloadURL":"https://h/a b.deb"})"_qba << ""
                                            << QString() << malformed;
        QTest::newRow("no address") << R"({"version":"2.0"})"_qba << "" << QString() << malformed;
        QTest::newRow("address not a string") << R"({"version":"2.0","downloadURL":7})"_qba << "" << QString() << malformed;
        QTest::newRow("notes a number") << R"({"version":"2.0","downloadURL":"https://h/a.deb","notes":3})"_qba << ""
                                        << QString() << malformed;
        QTest::newRow("no version") << R"({"downloadURL":"https://h/a.deb"})"_qba << "" << QString() << missing;
        QTest::newRow("version null") << R"({"version":null,"downloadURL":"https://h/a.deb"})"_qba << "" << QString()
                                      << missing;
        QTest::newRow("version a number") << R"({"version":2,"downloadURL":"https://h/a.deb"})"_qba << "" << QString()
                                          << malformed;
        QTest::newRow("array") << R"([{"version":"2.0","downloadURL":"https://h/a.deb"}])"_qba << "" << QString() << malformed;
        QTest::newRow("broken JSON") << R"({"version":"2.0",)"_qba << "" << QString() << malformed;
        QTest::newRow("HTML") << "<html>502</html>"_qba << "" << QString() << malformed;
        QTest::newRow("empty body") << ""_qba << "" << QString() << malformed;
        // A well-formed address with a scheme other than http or https gets a message of its own,
        // under either spelling of the key.
        QTest::newRow("file package") << R"({"version":"2.0","downloadURL":"file:///etc/passwd"})"_qba << "" << QString()
                                      << "更新包地址必须是 http 或 https 地址。";
        QTest::newRow("data package") << R"({"version":"2.0","download_url":"data:text/plain,x"})"_qba << "" << QString()
                                      << "更新包地址必须是 http 或 https 地址。";
    }
    // A failed check keeps the release of the last good one.
    void manifestVariants()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, url);
        QFETCH(QString, notes);
        QFETCH(QString, reason);
        Rig rig;
        UpdateService &s = *rig.service;
        // A first good check puts 1.5 in place, so that a failed second check has something to
        // lose.
        rig.server.serve(QStringLiteral("/manifest.json"), 200, manifest(QStringLiteral("1.5"), QStringLiteral("https://h/old.deb")));
        QVERIFY(rig.check());
        // A copy, because the next check may replace the release that the service holds.
        const UpdateRelease previous = *s.latestRelease();

        rig.server.serve(QStringLiteral("/manifest.json"), 200, body);
        // Created after the first check, so it counts only what the second one changes.
        QSignalSpy release(&s, &UpdateService::latestReleaseChanged);
        QVERIFY(rig.check());
        if (url.isEmpty()) {
            QCOMPARE(s.statusMessage(), QStringLiteral("检查更新失败：") + reason);
            QCOMPARE(release.size(), 0);
            QCOMPARE(*s.latestRelease(), previous);
        } else {
            QCOMPARE(s.statusMessage(), QStringLiteral("发现新版本 v2.0"));
            QCOMPARE(release.size(), 1);
            QCOMPARE(s.latestRelease()->downloadURL, QUrl(url));
            // Missing or null notes must stay distinct from notes that are present, so presence is
            // compared before the text.
            QCOMPARE(s.latestRelease()->notes.has_value(), !notes.isNull());
            QCOMPARE(s.latestRelease()->notes.value_or(QString()), notes);
        }
    }

    void manifestHttpFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        // A 304 is no redirect to follow and no sign to keep an earlier manifest: it fails like
        // the other two.
        QTest::newRow("304") << 304;
        QTest::newRow("500") << 500;
    }
    void manifestHttpFailures()
    {
        QFETCH(int, status);
        Rig rig;
        // The body is a valid manifest for a far newer version, so a service that ignored the
        // status would show up by having a release. The 304 goes without one, since HTTP allows it
        // no body.
        rig.server.serve(QStringLiteral("/manifest.json"), status, status == 304 ? QByteArray() : manifest("9", "https://h/a.deb"));
        QVERIFY(rig.check());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("检查更新失败：服务器响应无效（HTTP %1）。").arg(status));
        QVERIFY(!rig.service->latestRelease());
    }

    void manifestServerUnreachable()
    {
        // Bound but not listening: nobody else can take the port meanwhile.
        QTcpSocket bound;
        QVERIFY(bound.bind(QHostAddress::LocalHost, 0));
        // The refusal comes at once, so the check ends with a connection error well inside the
        // wait and not with a time-out.
        Rig rig(QStringLiteral("1.2"), QStringLiteral("http://127.0.0.1:%1/m.json").arg(bound.localPort()));
        QVERIFY(rig.check());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("检查更新失败：无法连接到服务器。"));
    }

    // Release hosts send the manifest and the package on to a mirror.
    void followsRedirectsToAnotherHost()
    {
        Rig rig;
        // A second server on another port. The manifest request goes from the first server to
        // /m.json here; that manifest names /dl/a.deb on the first server, which sends the
        // download on to /files/a.deb here.
        LocalHttpServer mirror;
        rig.server.redirect(QStringLiteral("/manifest.json"), mirror.url(QStringLiteral("/m.json")));
        mirror.serve(QStringLiteral("/m.json"), 200, manifest(QStringLiteral("2.0"), rig.server.url("/dl/a.deb")));
        rig.server.redirect(QStringLiteral("/dl/a.deb"), mirror.url(QStringLiteral("/files/a.deb")));
        mirror.serve(QStringLiteral("/files/a.deb"), 200, kPackage);
        QVERIFY(rig.check());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("发现新版本 v2.0"));
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), kOpened);
        QFile saved(rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), kPackage);
        // The mirror sees each file once, the manifest first, so the check alone did not fetch the
        // package.
        QCOMPARE(mirror.requestedPaths, (QStringList{QStringLiteral("/m.json"), QStringLiteral("/files/a.deb")}));
    }

    void redirectLoopFails()
    {
        Rig rig;
        // The path leads back to itself, so the check can end only when the number of redirects is
        // limited.
        rig.server.redirect(QStringLiteral("/manifest.json"), rig.server.url(QStringLiteral("/manifest.json")));
        QVERIFY(rig.check());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("检查更新失败：服务器的重定向不安全或次数过多。"));
    }

    void manifestSizeLimit_data()
    {
        QTest::addColumn<int>("padding"); // -1: an endless body
        QTest::addColumn<bool>("accepted");
        // Counted in UTF-8 bytes, as the notes are not ASCII and would give a smaller number in
        // characters. With a limit of L and a base of B, L - B blanks make a body of exactly L
        // bytes, and one more goes over.
        const int base = int(manifest(QStringLiteral("2.0"), QStringLiteral("https://h/a.deb")).size());
        const int room = int(UpdateService::kMaxManifestBytes) - base;
        QTest::newRow("at the limit") << room << true;
        QTest::newRow("one byte over") << room + 1 << false;
        QTest::newRow("endless") << -1 << false;
    }
    // A host that keeps sending cannot fill our memory.
    void manifestSizeLimit()
    {
        QFETCH(int, padding);
        QFETCH(bool, accepted);
        Rig rig;
        // Blanks after the closing brace leave the JSON valid, so the size alone decides between
        // the accepted and the rejected row.
        if (padding < 0)
            rig.server.endless(QStringLiteral("/manifest.json"));
        else
            rig.server.serve(QStringLiteral("/manifest.json"), 200,
                             manifest(QStringLiteral("2.0"), QStringLiteral("https://h/a.deb")) + QByteArray(padding, ' '));
        QVERIFY(rig.check());
        if (accepted) {
            QCOMPARE(rig.service->statusMessage(), QStringLiteral("发现新版本 v2.0"));
        } else {
            QCOMPARE(rig.service->statusMessage(), QStringLiteral("检查更新失败：更新清单过大。"));
            QVERIFY(!rig.service->latestRelease());
            // 1 << 30 is 1,073,741,824 bytes. The bound is loose because the server can still fill
            // socket buffers after the service has stopped reading; it only has to show that the
            // transfer was cut off.
            QVERIFY(rig.server.streamed < (qint64(1) << 30));
        }
    }

    // The flag is the only guard: a second check meanwhile sends nothing.
    void checkWhileCheckingDoesNothing()
    {
        Rig rig;
        rig.server.stall(QStringLiteral("/manifest.json"));
        UpdateService &s = *rig.service;
        s.checkForUpdates();
        // The request has to reach the server first; otherwise the count at the end could not tell
        // one request from two.
        QTRY_COMPARE(rig.server.requestedPaths.size(), 1);
        QSignalSpy status(&s, &UpdateService::statusMessageChanged);
        s.checkForUpdates();
        QCOMPARE(status.size(), 0);
        QVERIFY(s.isChecking());
        // Ends the stalled reply from the server's side, so the first check fails now and not at
        // its time-out.
        rig.server.closeStalled();
        QVERIFY(QTest::qWaitFor([&] { return !s.isChecking(); }, 30000));
        QVERIFY2(s.statusMessage().startsWith(QStringLiteral("检查更新失败：")), qPrintable(s.statusMessage()));
        QCOMPARE(rig.server.requestedPaths.size(), 1);
    }

    // The file name is built from the version and the type in the address; the rest of the
    // address's own name is dropped. A path without a type is taken as deb, and tar.gz keeps both
    // of its parts.
    void installSavesUnderSafeNameAndOpens_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("pkg") << "1.3.0" << "/dl/setup.pkg" << "Mirelo-更新-1.3.0.pkg";
        QTest::newRow("no extension") << "1.3.0" << "/dl/latest" << "Mirelo-更新-1.3.0.deb";
        QTest::newRow("tar.gz") << "1.3.0" << "/dl/mirelo.tar.gz" << "Mirelo-更新-1.3.0.tar.gz";
        QTest::newRow("upper-case type") << "1.3.0" << "/dl/MIRELO.RPM" << "Mirelo-更新-1.3.0.rpm";
        // Slashes become underscores, so "9.x/../../.config" turns into "9.x_.._.._.config". The
        // dots may stay: without a separator they are ordinary characters and lead out of no
        // folder.
        QTest::newRow("hostile version") << "9.x/../../.config/autostart/evil" << "/dl/a.deb"
                                         << "Mirelo-更新-9.x_.._.._.config_autostart_evil.deb";
        // The version is cut to 64 characters: "9." takes 2 of them and leaves 62 of the 200 ones.
        QTest::newRow("long version") << "9." + QString(200, u'1') << "/dl/a.deb"
                                      << "Mirelo-更新-9." + QString(62, u'1') + ".deb";
    }
    void installSavesUnderSafeNameAndOpens()
    {
        QFETCH(QString, version);
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        Rig rig;
        rig.offer(version, path);
        UpdateService &s = *rig.service;
        // Created after offer(), before the install, so the two changes counted below are the
        // start and the end of one download.
        QSignalSpy installing(&s, &UpdateService::isInstallingChanged);
        s.installLatest();
        QVERIFY(s.isInstalling());
        QCOMPARE(s.statusMessage(), QStringLiteral("正在下载 v") + version + QStringLiteral("…"));
        // The install is already under way; this call only waits for it.
        QVERIFY(rig.install());
        QCOMPARE(installing.size(), 2);
        QCOMPARE(s.statusMessage(), kOpened);

        // Exactly one file, inside the update folder, and nothing beside it.
        const QString expected = QDir(rig.folder()).filePath(fileName);
        // Hidden entries are listed too, so a temporary file left behind under a dotted name would
        // fail the comparison.
        QCOMPARE(QDir(rig.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{fileName});
        QCOMPARE(QDir(rig.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("updates")});
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), kPackage);
        QCOMPARE(rig.opener.openedUrls, QList<QUrl>{QUrl::fromLocalFile(expected)});
        // 0x0077 covers the read, write and execute bits of group and others; none of them may be
        // set.
        QCOMPARE(QFile::permissions(rig.folder()) & 0x0077, QFileDevice::Permissions());
        // Still newer than the running build, so it can be fetched again.
        QVERIFY(s.updateAvailable());
    }

    void defaultFolderIsThePrivateCache()
    {
        if (!qEnvironmentVariableIsSet("MIRELO_TEST_HOME"))
            QSKIP("writes to the cache folder; runs only with the test's own home (ctest)");
        // Built by hand and not with a Rig, which would replace the default folder that is tested
        // here.
        LocalHttpServer server;
        QtHttpTransport transport;
        FakeDesktopOpener opener;
        UpdateService s(transport, opener, server.url(QStringLiteral("/manifest.json")), QStringLiteral("1.0"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
        QCOMPARE(s.updateFolder(), folder);
        server.serve(QStringLiteral("/manifest.json"), 200, manifest(QStringLiteral("1.1"), server.url("/a.zip")));
        server.serve(QStringLiteral("/a.zip"), 200, kPackage);
        s.checkForUpdates();
        QTRY_VERIFY(!s.isChecking());
        s.installLatest();
        QTRY_VERIFY(!s.isInstalling());
        QCOMPARE(s.statusMessage(), kOpened);
        QVERIFY(QFile::exists(folder + QStringLiteral("/Mirelo-更新-1.1.zip")));
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        // Qt also reports what the current user may do in bits of their own; the mask drops those
        // and keeps the owner, group and other bits.
        QCOMPARE(QFile::permissions(folder) & (owner | QFileDevice::Permissions(0x0077)), owner); // 0700
        // The cache folder lies outside any temporary directory, so the test clears it itself.
        QDir(folder).removeRecursively();
    }

    // Types the desktop would run are refused before anything is fetched.
    void installRefusesRunnableTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("AppImage") << "/dl/Mirelo.AppImage";
        QTest::newRow("sh") << "/dl/install.sh";
        QTest::newRow("desktop") << "/dl/mirelo.desktop";
        // The last suffix alone is not enough: .gz is refused although .tar.gz is accepted.
        QTest::newRow("bare gz") << "/dl/mirelo.gz";
    }
    void installRefusesRunnableTypes()
    {
        QFETCH(QString, path);
        Rig rig;
        rig.offer(QStringLiteral("2.0"), path);
        QVERIFY(rig.install());
        const QString message = rig.service->statusMessage();
        QVERIFY2(message.startsWith(QStringLiteral("下载更新失败：不支持的更新包类型")), qPrintable(message));
        // It names the Linux types that are taken, and no macOS ones.
        for (const QLatin1String type : {QLatin1String("deb"), QLatin1String("rpm"), QLatin1String("zip"),
                                         QLatin1String("tar.gz"), QLatin1String("tgz"), QLatin1String("tar.xz")}) {
            QVERIFY2(message.contains(type), qPrintable(message));
            // Ties the message to the rule: a type named to the user must also be one that
            // extensionFor() takes.
            QCOMPARE(UpdatePackage::extensionFor(QUrl(QStringLiteral("https://h/p.") + type)), type);
        }
        // The pkg type is left out of the message even though installSavesUnderSafeNameAndOpens()
        // has such a package accepted.
        QVERIFY2(!message.contains(QLatin1String("dmg")) && !message.contains(QLatin1String("pkg")), qPrintable(message));
        QVERIFY(!rig.server.requestedPaths.contains(path));
        QVERIFY(rig.opener.openedUrls.isEmpty());
        // Also holds when the folder was never created.
        QVERIFY(QDir(rig.folder()).isEmpty());
    }

    void installReplacesEarlierPackage()
    {
        Rig rig;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"), "new");
        const QString target = rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb");
        QVERIFY(QDir().mkpath(rig.folder()));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 25 bytes against the 3 of the new package. Writing over the old file without shortening
        // it would leave "newolder, longer download".
        old.write("an older, longer download");
        old.close();
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), kOpened);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), "new"_qba);
    }

    // A link or folder in the package's place is neither followed nor removed.
    void installLeavesNonRegularFilesAlone_data()
    {
        QTest::addColumn<bool>("symlink");
        QTest::newRow("symlink") << true;
        QTest::newRow("folder") << false;
    }
    void installLeavesNonRegularFilesAlone()
    {
        QFETCH(bool, symlink);
        Rig rig;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        const QString target = rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb");
        // Lies beside the update folder, where only a write through the link could change it.
        const QString outside = rig.root.filePath(QStringLiteral("autostart.desktop"));
        QVERIFY(QDir().mkpath(rig.folder()));
        if (symlink) {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
            f.close();
            QVERIFY(QFile::link(outside, target));
        } else {
            // The child makes it visible at the end whether the folder was emptied or replaced.
            QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        }
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(),
                 QStringLiteral("下载更新失败：%1 已存在且不是普通文件。").arg(QDir::toNativeSeparators(target)));
        QVERIFY(rig.opener.openedUrls.isEmpty());
        if (symlink) {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), "keep"_qba);
            // Both halves are needed: writing through the link would change the text "keep", while
            // replacing the link would leave the text alone but put a regular file here.
            QVERIFY(QFileInfo(target).isSymLink());
        } else {
            QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        }
    }

    // The folder itself replaced by a link, or owned by another user: nothing is
    // written there or through it, and the status says why.
    void installRefusesAForeignFolder_data()
    {
        QTest::addColumn<QString>("plant"); // "link", "dangling link", "other owner"
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to another folder") << "link" << "是符号链接，已拒绝使用。";
        QTest::newRow("dangling link") << "dangling link" << "是符号链接，已拒绝使用。";
        QTest::newRow("owned by another user") << "other owner" << "不属于当前用户，已拒绝使用。";
    }
    void installRefusesAForeignFolder()
    {
        QFETCH(QString, plant);
        QFETCH(QString, reason);
        Rig rig;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        const QString elsewhere = rig.root.filePath(QStringLiteral("elsewhere"));
        if (plant == "link") {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, rig.folder()));
        } else if (plant == "dangling link") {
            // `elsewhere` is not created in this case, so a service that followed the link and
            // made the missing folder would be caught by the last check.
            QVERIFY(QFile::link(elsewhere, rig.folder()));
        } else {
            QVERIFY(QDir().mkpath(rig.folder()));
            // Changing the owner takes root rights, so for an ordinary user this row is skipped
            // and not failed.
            if (::chown(QFile::encodeName(rig.folder()).constData(), 65534, 65534) != 0)
                QSKIP("only root can give a folder to another user here");
        }
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("下载更新失败：更新目录 %1 %2")
                                                   .arg(QDir::toNativeSeparators(rig.folder()), reason));
        QVERIFY(rig.opener.openedUrls.isEmpty());
        // Looked for under both names: in the folder the link points to and through the update
        // folder's own path.
        QVERIFY(!QFileInfo::exists(elsewhere + QStringLiteral("/Mirelo-更新-2.0.deb")));
        QVERIFY(!QFileInfo::exists(rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb")));
        if (plant != "other owner")
            QVERIFY(!QFileInfo::exists(elsewhere) || QDir(elsewhere).isEmpty());
    }

    void installReportsAPackageThatCannotBeOpened()
    {
        Rig rig;
        // The opener reports failure, but the download itself succeeds. The package must then stay
        // on disk, and the message must give its path so that the user can install it by hand.
        rig.opener.result = false;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        QVERIFY(rig.install());
        const QString saved = QDir::toNativeSeparators(rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb"));
        QCOMPARE(rig.service->statusMessage(),
                 QStringLiteral("更新包已下载到 %1，但无法自动打开，请手动安装。").arg(saved));
        QVERIFY(QFile::exists(saved));
    }

    void installDownloadFailures_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << false << "下载更新失败：服务器响应无效（HTTP 404）。";
        QTest::newRow("stalled") << true << "下载更新失败：请求超时。";
    }
    // Ends with a message either way, so the buttons come back.
    void installDownloadFailures()
    {
        QFETCH(bool, stall);
        QFETCH(QString, message);
        Rig rig;
        // The second value is the download's time-out, 300 ms, so the stalled row ends long before
        // the 30 seconds that install() waits. The check keeps its default.
        rig.service->setTimeouts(UpdateService::kDefaultCheckTimeoutMs, 300);
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        // The route changes only now, because offer() needs a good check and serves the package
        // itself. With its route removed, the path is unknown to the server and answers 404.
        if (stall)
            rig.server.stall(QStringLiteral("/dl/a.deb"));
        else
            rig.server.routes.remove(QStringLiteral("/dl/a.deb"));
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), message);
        QVERIFY(rig.opener.openedUrls.isEmpty());
        QVERIFY(QDir(rig.folder()).isEmpty());
    }

    void installWithoutAvailableUpdateDoesNothing()
    {
        Rig rig;
        QSignalSpy status(rig.service.get(), &UpdateService::statusMessageChanged);
        rig.service->installLatest(); // nothing checked yet
        QCOMPARE(status.size(), 0);

        rig.server.serve(QStringLiteral("/manifest.json"), 200, manifest(QStringLiteral("1.2.0"), rig.server.url("/a.deb")));
        QVERIFY(rig.check());
        // The check has just set status texts of its own; clearing them leaves only what
        // installLatest() might add.
        status.clear();
        rig.service->installLatest(); // same version as the build
        QCOMPARE(status.size(), 0);
        QVERIFY(!rig.service->isInstalling());
    }

    void installWhileInstallingDoesNothing()
    {
        Rig rig;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        // After offer(), whose own route for the package would otherwise replace the stalled one.
        rig.server.stall(QStringLiteral("/dl/a.deb"));
        UpdateService &s = *rig.service;
        s.installLatest();
        // Waits until the download has reached the server, so the second call surely falls into a
        // running install.
        QTRY_COMPARE(rig.server.requestedPaths.count(QStringLiteral("/dl/a.deb")), 1);
        QSignalSpy status(&s, &UpdateService::statusMessageChanged);
        s.installLatest();
        QCOMPARE(status.size(), 0);
        QVERIFY(s.isInstalling());
        // Breaks off the reply before its announced length has arrived, which the service must
        // report as a failed download.
        rig.server.closeStalled();
        QVERIFY(QTest::qWaitFor([&] { return !s.isInstalling(); }, 30000));
        QVERIFY2(s.statusMessage().startsWith(QStringLiteral("下载更新失败：")), qPrintable(s.statusMessage()));
        QCOMPARE(rig.server.requestedPaths.count(QStringLiteral("/dl/a.deb")), 1);
        QVERIFY(QDir(rig.folder()).isEmpty()); // the partial download is gone
    }

    // Written to disk as it arrives, in many pieces, byte for byte.
    void installStreamsALargePackage()
    {
        Rig rig;
        QByteArray body;
        // Writes 1,572,867 counters of 4 bytes, 6,291,468 bytes in all, which is 6 MiB and 12
        // bytes. No two groups of four are equal, so a piece that was lost, repeated or put in the
        // wrong place changes the content.
        for (int i = 0; i < 6 * 1024 * 1024 / 4 + 3; ++i)
            body.append(reinterpret_cast<const char *>(&i), 4);
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.tar.xz"), body);
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), kOpened);
        QFile saved(rig.folder() + QStringLiteral("/Mirelo-更新-2.0.tar.xz"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The size is compared first, since two numbers say more about a cut-off file than a
        // failed comparison of the whole content.
        QCOMPARE(saved.size(), body.size());
        QVERIFY(saved.readAll() == body);
    }

    void packageSizeLimit_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("one byte over") << false;
        QTest::newRow("endless") << true;
    }
    void packageSizeLimit()
    {
        QFETCH(bool, endless);
        Rig rig;
        rig.service->setMaxPackageBytes(1024 * 1024);
        // 1,048,577 bytes, one more than the limit set above. The limit applies to the package
        // alone, so the check inside offer() still passes.
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"), QByteArray(1024 * 1024 + 1, 'p'));
        if (endless)
            rig.server.endless(QStringLiteral("/dl/a.deb"));
        QVERIFY(rig.install());
        QCOMPARE(rig.service->statusMessage(), QStringLiteral("下载更新失败：更新包过大。"));
        QVERIFY(rig.opener.openedUrls.isEmpty());
        // What was written before the limit was reached must be removed again.
        QVERIFY(QDir(rig.folder()).isEmpty());
        QVERIFY(rig.server.streamed < (qint64(1) << 30));
    }

    // The download keeps the release it started with, even if a check
    // meanwhile brings another one.
    void installKeepsItsRelease()
    {
        Rig rig;
        rig.offer(QStringLiteral("2.0"), QStringLiteral("/dl/a.deb"));
        rig.service->installLatest();
        // The new manifest points to /dl/b.deb, which has no route. An install that switched to
        // the newer release would end in a 404 and leave no 2.0 file.
        rig.server.serve(QStringLiteral("/manifest.json"), 200, manifest(QStringLiteral("3.0"), rig.server.url("/dl/b.deb")));
        rig.service->checkForUpdates();
        // Either of the two may finish first, so both are awaited before the results are read.
        QVERIFY(QTest::qWaitFor([&] { return !rig.service->isInstalling() && !rig.service->isChecking(); }, 30000));
        QVERIFY(QFile::exists(rig.folder() + QStringLiteral("/Mirelo-更新-2.0.deb")));
        QCOMPARE(rig.service->latestRelease()->version, QStringLiteral("3.0"));
    }
};

// Runs on a core application without a display, which is enough because a fake opener stands in
// for the desktop. The include that follows brings in the meta-object code that moc generates for
// a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_updateservice.moc"
