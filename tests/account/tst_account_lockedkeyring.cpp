// The account store against a real gnome-keyring whose collection is locked
// and whose unlock prompt nobody answers: the application stays responsive,
// the token counts as absent for the moment, and nothing is deleted.
//
// Runs its own D-Bus session and keyring daemon, so locking the collection
// never disturbs the other suites' keyring.
#include "AuthStore.h"
#include "FakeHttpTransport.h"
#include "SecretServiceKeychain.h"
#include "TimeLimitedKeychain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString service = QStringLiteral("app.mirelo.test.locked.auth");
const QString collection = QStringLiteral("/org/freedesktop/secrets/collection/login");

QByteArray authBody(const QString &token)
{
    return R"({"user":{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","phone":"13800138000","createdAt":1},"token":")"
        + token.toUtf8() + "\"}";
}

} // namespace

class TestLockedKeyring : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
    QProcessEnvironment env;
    FakeHttpTransport http;

    // A command of the keyring's session; its standard output, or a null array when it failed.
    QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(1000);
            qWarning() << program << args << p.readAllStandardError();
            return {};
        }
        return p.readAllStandardOutput();
    }
    QByteArray secretService(const QString &method, const QString &argument)
    {
        return run(QStringLiteral("gdbus"),
                   {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                    "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service." + method, argument});
    }
    bool lock() { return !secretService(QStringLiteral("Lock"), "['" + collection + "']").isNull(); }
    bool isLocked()
    {
        const QByteArray out = run(QStringLiteral("gdbus"),
                                   {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", collection,
                                    "--method", "org.freedesktop.DBus.Properties.Get",
                                    "org.freedesktop.Secret.Collection", "Locked"});
        return out.contains("true");
    }
    // The item is still there, found among the locked ones without unlocking anything.
    bool itemKept()
    {
        const QByteArray out = secretService(
            QStringLiteral("SearchItems"),
            QStringLiteral("{'service': '%1', 'account': 'access-token'}").arg(service));
        return out.contains(QByteArray(collection.toUtf8() + '/'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Where a prompter can show (a display), the locked keyring's prompt
        // opens invisibly and waits for good; without one it fails at once.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display for the keyring's unlock prompt (scripts/test runs one)");
        QVERIFY(home.isValid());
        bus.start(QStringLiteral("dbus-daemon"),
                  {"--session", "--nofork", "--print-address=1",
                   "--address=unix:path=" + home.filePath(QStringLiteral("bus"))});
        QVERIFY(bus.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before the first keychain call of this process, which binds it to the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // Its control socket goes here; the test's own folders may not exist yet.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
        keyring.setProcessEnvironment(env);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(keyring.waitForStarted(10000));
        keyring.write("mirelo-locked-test");
        keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("gdbus"),
                                      {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                       "org.freedesktop.secrets"})
                                      .contains("false"),
                                 10000);
        QVERIFY2(keyring.state() == QProcess::Running, keyring.readAllStandardError().constData());
    }
    void cleanupTestCase()
    {
        // The bus goes last: the prompt it started ends with it.
        for (QProcess *p : {&keyring, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }
    void init()
    {
        http.requests.clear();
        http.handler = [](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.url.path().endsWith(QLatin1String("/login")))
                return FakeHttpTransport::answer(200, authBody(QStringLiteral("kept-token")));
            return FakeHttpTransport::answer(200, "{}");
        };
    }

    // Signed in, then the keyring locks: the next reads give no token, quickly
    // enough for the window to go on; the user stays signed in and the token stays.
    void lockedWhileSignedIn()
    {
        TimeLimitedKeychain keychain(std::make_unique<SecretServiceKeychain>(), 300, 1500);
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        QTRY_VERIFY_WITH_TIMEOUT(!store.isRestoring(), 10000);
        store.login(QStringLiteral("13800138000"), QStringLiteral("secret1"));
        QTRY_COMPARE(store.message(), QStringLiteral("登录成功"));
        QCOMPARE(store.tokenForAPI(), QStringLiteral("kept-token"));

        QVERIFY(lock());
        QVERIFY(isLocked());
        for (int save = 0; save < 3; ++save)
            QCOMPARE(store.tokenForAPI(), std::nullopt); // each save finds no token now
        QVERIFY(store.isLoggedIn());
        QVERIFY(itemKept());
    }

    // Started with the keyring locked: the restore ends signed out without
    // freezing the event loop, asks the service nothing and deletes nothing.
    void restoreWhileLocked()
    {
        QVERIFY(isLocked() || lock());
        QVERIFY(itemKept());
        TimeLimitedKeychain keychain(std::make_unique<SecretServiceKeychain>(), 300, 1500);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        QTRY_VERIFY_WITH_TIMEOUT(!store.isRestoring(), 10000);
        QVERIFY2(ticks >= 10, "the event loop stood still while the keychain waited");
        QVERIFY(!store.isLoggedIn());
        QVERIFY(http.requests.isEmpty());
        QVERIFY(itemKept());
        QVERIFY(isLocked());
    }
};

QTEST_GUILESS_MAIN(TestLockedKeyring)
#include "tst_account_lockedkeyring.moc"
