/*
 * Runs AuthStore against the desktop's real Secret Service while a fake transport plays the cloud,
 * to check how the access token is stored, replaced, read back and deleted. Before each test
 * init() picks a fresh service name and installs the HTTP handler; cleanup() then removes the
 * item. Results are read through the store, straight from the keychain and, in one test, with the
 * secret-tool program, so that program and a usable keyring must be present. Each test lets the
 * store's restore finish before it judges anything.
 */
#include "AuthStore.h"
#include "CloudTestSupport.h"
#include "FakeHttpTransport.h"
#include "SecretServiceKeychain.h"

#include <QProcess>
#include <QtTest>

namespace {

// Builds the reply to a sign-in: always the same user, with the token as the only part that
// varies.
QByteArray authBody(const QString &token)
{
    QJsonObject user{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"phone", "13800138000"}, {"createdAt", 1}};
    return QJsonDocument(QJsonObject{{"user", user}, {"token", token}}).toJson(QJsonDocument::Compact);
}

// What another Secret Service client sees under the item's attributes.
QStringList secretTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), args);
    // Also false when the program cannot be started. The marker text then shows up in the failed
    // comparison.
    if (!p.waitForFinished(20000))
        return {QStringLiteral("<no answer>")};
    // Standard output comes first, standard error second. Callers use value(), which tolerates the
    // shorter list returned on a timeout.
    return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The access token in the real Secret Service, seen through AuthStore.
class TestAccessTokenKeychain : public QObject
{
    Q_OBJECT

    SecretServiceKeychain keychain;
    QString service;
    FakeHttpTransport http;
    QList<QString> tokens; // handed out by successive sign-ins

    // Sets the token before calling login(), because the handler reads the first element of tokens
    // when it answers the request.
    void signIn(AuthStore &store, const QString &token)
    {
        tokens = {token};
        store.login(QStringLiteral("13800138000"), QStringLiteral("secret1"));
        QTRY_COMPARE(store.message(), QStringLiteral("登录成功"));
    }

private Q_SLOTS:
    void init()
    {
        service = testKeychainService("keychain");
        http.requests.clear();
        // Only the login path gets a user and token; every other request succeeds with an empty
        // JSON object.
        http.handler = [this](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.url.path().endsWith(QLatin1String("/login")))
                return FakeHttpTransport::answer(200, authBody(tokens.value(0)));
            return FakeHttpTransport::answer(200, "{}");
        };
    }
    // Qt Test calls this after failed tests too, so no test item is left behind in the keyring.
    void cleanup() { keychain.remove(service, AuthStore::keychainAccount()); }

    void noItem()
    {
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        // The restore ends asynchronously. Checking the request list earlier could pass before the
        // store had a chance to send anything.
        QTRY_VERIFY(!store.isRestoring());
        QVERIFY(http.requests.isEmpty());
        QCOMPARE(store.tokenForAPI(), std::nullopt);
        store.logout(); // deleting nothing is no error
        QCOMPARE(store.tokenForAPI(), std::nullopt);
        QVERIFY(http.requests.isEmpty());
    }

    void saveReplaceDelete()
    {
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        QTRY_VERIFY(!store.isRestoring());
        signIn(store, QStringLiteral("first-token"));
        // Reads past the store, which proves the token reached the keychain and is not merely held
        // in memory.
        QCOMPARE(keychain.read(service, AuthStore::keychainAccount()), QByteArray("first-token"));
        // Signs in again without a logout, so the write meets an existing item and has to replace
        // it.
        signIn(store, QStringLiteral("second-token"));
        QCOMPARE(store.tokenForAPI(), QStringLiteral("second-token"));

        // Exactly one item, found by its attributes, holding the second token.
        const QStringList lookup = secretTool({"lookup", "service", service, "account", "access-token"});
        QCOMPARE(lookup.value(0), QStringLiteral("second-token"));
        // The attributes are spelled out, not taken from AuthStore, so a change of the names under
        // which tokens are stored fails here.
        const QStringList search = secretTool({"search", "--all", "service", service, "account", "access-token"});
        // Joins both output streams, so the count does not depend on which one carries the secret.
        // A leftover first item would make it 2.
        const QString listing = search.value(0) + search.value(1);
        QCOMPARE(listing.count(QStringLiteral("secret = ")), 1);

        store.logout();
        QCOMPARE(keychain.read(service, AuthStore::keychainAccount()), std::nullopt);
        QCOMPARE(store.tokenForAPI(), std::nullopt);
    }

    void nonAsciiToken()
    {
        // Mixes characters of one, two and three UTF-8 bytes: 6 characters become 13 bytes, which
        // a Latin-1 conversion would not preserve.
        const QString token = QString::fromUtf8("令牌-ü-✓");
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        QTRY_VERIFY(!store.isRestoring());
        signIn(store, token);
        QCOMPARE(keychain.read(service, AuthStore::keychainAccount()), token.toUtf8());
        QCOMPARE(store.tokenForAPI(), token);
    }

    void unreadableData_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\xfd") << std::optional<QString>();
        // 0xe4 opens a three-byte sequence, but only its second byte follows.
        QTest::newRow("truncated UTF-8") << QByteArray("ab\xe4\xbb") << std::optional<QString>();
        // No bytes at all are valid UTF-8, so this gives a present but empty token, distinct from
        // nullopt.
        QTest::newRow("empty") << QByteArray() << std::optional<QString>(QString());
    }
    // Bytes that are not UTF-8 are no token: the restore asks nothing.
    void unreadableData()
    {
        QFETCH(QByteArray, stored);
        QFETCH(std::optional<QString>, expected);
        // Written before the store is created, so that its restore finds these bytes.
        QVERIFY(keychain.write(service, AuthStore::keychainAccount(), stored));
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:1")), service);
        QTRY_VERIFY(!store.isRestoring());
        QCOMPARE(store.tokenForAPI(), expected);
        // Tests whether the optional holds a value, not what it holds, so the empty token still
        // counts as one request.
        QCOMPARE(http.requests.size(), expected ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestAccessTokenKeychain)
#include "tst_account_keychain.moc"
