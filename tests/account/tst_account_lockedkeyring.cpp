// The account store against a real gnome-keyring whose collection is locked
// and whose unlock prompt nobody answers: the application stays responsive,
// the token counts as absent for the moment, and nothing is deleted.
//
// Runs its own D-Bus session and keyring daemon, so locking the collection
// never disturbs the other suites' keyring.
#include "AuthStore.h"
#include "FakeHttpTransport.h"
#include "PrivateKeyring.h"
#include "SecretServiceKeychain.h"
#include "TimeLimitedKeychain.h"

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

    PrivateKeyring keyring; // on a bus of its own, so locking it never disturbs the other suites
    FakeHttpTransport http;

    QByteArray run(const QString &program, const QStringList &args) { return keyring.run(program, args); }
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
        const QByteArray error = keyring.start();
        QVERIFY2(error.isEmpty(), error.constData());
        // Before the first keychain call of this process, which binds it to the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.env().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toUtf8());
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
