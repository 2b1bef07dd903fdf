/*
 * Tests the signed-in state that AuthStore keeps: restoring a session at start, registration, both
 * kinds of sign-in, logout, and the signals that announce changes. Some tests run against a local
 * service and the real keychain, others against fakes where an answer must be chosen or held back.
 * A new store begins by restoring, so a test puts its token into the keychain first, creates the
 * store, attaches its signal spies and then lets the event loop run. Validation and local sign-out
 * take effect inside the call, while results of requests arrive later and are waited for. Before a
 * test or data row there is a new service and keychain name, so no token passes from one to the
 * next.
 */
#include "AuthStore.h"
#include "CloudTestSupport.h"
#include "FakeHttpTransport.h"
#include "FakeKeychain.h"
#include "PlainJson.h"
#include "QtHttpTransport.h"
#include "SecretServiceKeychain.h"

#include <QtTest>

namespace {

// The bare form that reaches the service. The typed forms with +86, spaces or hyphens used below
// have to be reduced to it before they are sent.
const QString phone = QStringLiteral("13800138000");
const QString loginOk = QStringLiteral("登录成功");
// Also the text for a 2xx answer that cannot be used as a sign-in answer, so seeing it does not
// prove that the connection failed.
const QString connectionFailed = QStringLiteral("云端连接失败，请检查网络后重试。");
const QString codeSent = QStringLiteral("验证码已发送，请查收短信。");

// Moves ASCII digits to their full-width forms, which start at U+FF10: '7' is 7 places after '0'
// and becomes U+FF17. The input must hold digits alone, as other characters would land on
// unrelated code points.
QString fullWidth(const QString &ascii)
{
    QString out;
    for (const QChar c : ascii)
        out.append(QChar(0xFF10 + (c.unicode() - u'0')));
    return out;
}

// The token is pasted into the JSON text without escaping. A caller that wants a control character
// writes the JSON escape, for example "\\r" in C++, and the parser turns it into the real
// character.
QByteArray authBody(const QString &token)
{
    return R"({"user":{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","phone":"13800138000","createdAt":1},"token":")"
        + token.toUtf8() + "\"}";
}

// Waits for one request's result.
std::optional<AuthResult> wait(AuthRequest *request)
{
    // Ends the callback's life together with the locals it writes to, so a result after the 20
    // seconds is dropped.
    QObject context;
    std::optional<AuthResult> result;
    request->then(&context, [&](const AuthResult &r) { result = r; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    return result;
}


} // namespace

// One object serves the whole run. The http and keychain members stay, while cloud and service are
// replaced by init() before a test function or data row. Stores are locals of the tests and so are
// gone before cleanup() takes the service down.
class TestAuthStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalCloud> cloud;
    QtHttpTransport http;
    SecretServiceKeychain keychain;
    // The name under which this test's token is kept. The fakes use it too, as half of the key
    // under which they hold an item.
    QString service;

    // Without an address the store talks to the local service; tests for a service that is down
    // pass their own. The store comes back still restoring, so use ready() where the start-up
    // phase does not matter.
    std::unique_ptr<AuthStore> makeStore(const QUrl &url = {})
    {
        return std::make_unique<AuthStore>(http, keychain, url.isEmpty() ? cloud->url() : url, service);
    }
    // Reads the keychain directly and not through the store, so a test can tell a stored token
    // from one held just in memory.
    std::optional<QByteArray> storedToken() { return keychain.read(service, AuthStore::keychainAccount()); }
    // QVERIFY returns from this helper alone: a failed write marks the test as failed, but the
    // calling test runs on.
    void storeToken(const QString &token) { QVERIFY(keychain.write(service, AuthStore::keychainAccount(), token.toUtf8())); }
    // Takes the store and hands it back once restoring has ended, so creation and waiting fit on
    // one line. After 20 seconds it returns the store even if that has not happened.
    static std::unique_ptr<AuthStore> ready(std::unique_ptr<AuthStore> store)
    {
        (void)QTest::qWaitFor([&] { return !store->isRestoring(); }, 20000);
        return store;
    }

private Q_SLOTS:
    // Qt Test calls this before a test function and again before further rows of a table, so
    // requests, accounts and codes of one row are not seen by the next.
    void init()
    {
        cloud = std::make_unique<LocalCloud>();
        // A failed check in init() keeps the test itself from running, so a service without a port
        // is reported here and not as a string of puzzling failures later.
        QVERIFY(cloud->server->port() != 0);
        service = testKeychainService("store");
    }
    void cleanup()
    {
        // The keychain is the real one and outlives the process, so the token has to be taken out
        // even when the test did not sign out.
        keychain.remove(service, AuthStore::keychainAccount());
        cloud.reset();
    }

    // --- session restore against the local service and the real keychain

    void restoreWithoutToken()
    {
        auto store = makeStore();
        // Attached before the event loop runs again, so changes made by the deferred part of the
        // restore are counted.
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QSignalSpy restoring(store.get(), &AuthStore::isRestoringChanged);
        QVERIFY(store->isRestoring());
        QTRY_VERIFY(!store->isRestoring());
        // The store starts with isRestoring true and gives no signal for that, so the single
        // change is the switch to false.
        QCOMPARE(restoring.count(), 1);
        // With no token the user is not assigned at all. With a token there is one assignment
        // whatever the answer, as the tests below show.
        QCOMPARE(users.count(), 0);
        QVERIFY(!store->isLoggedIn());
        QVERIFY(cloud->server->receivedRequests().isEmpty());
        QCOMPARE(store->message(), QString());
    }

    void restoreWithValidToken()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1"), QStringLiteral("me@example.com")));
        // The service has to know the token, or it would reject it and the restore would delete
        // it. It is stored before the store exists so that the restore finds it.
        const QString token = *cloud->server->issueToken(phone);
        storeToken(token);
        auto store = makeStore();
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QTRY_VERIFY(!store->isRestoring());
        QVERIFY(store->isLoggedIn());
        QCOMPARE(store->currentUser()->phone, phone);
        QCOMPARE(store->currentUser()->email, QStringLiteral("me@example.com"));
        QCOMPARE(users.count(), 1);
        // A successful restore leaves the stored token as it was, so the next start can use it
        // again.
        QCOMPARE(storedToken(), token.toUtf8());
        const auto me = cloud->requests(QStringLiteral("/v1/auth/me"));
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.first().method, QByteArray("GET"));
        QCOMPARE(me.first().header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(store->message(), QString());
    }

    void restoreWithRejectedToken()
    {
        storeToken(QStringLiteral("expired-token"));
        auto store = makeStore();
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QTRY_VERIFY(!store->isRestoring());
        QVERIFY(!storedToken()); // 401: deleted
        QCOMPARE(users.count(), 1); // none assigned again
        QVERIFY(!store->isLoggedIn());
        // An expired session is dropped without a word: the user did not ask for anything, so no
        // message appears.
        QCOMPARE(store->message(), QString());
    }

    void restoreWithServiceDown()
    {
        storeToken(QStringLiteral("good-token"));
        RefusingPort down;
        QVERIFY(down.isValid());
        auto store = makeStore(down.url());
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QTRY_VERIFY(!store->isRestoring());
        QCOMPARE(storedToken(), QByteArray("good-token")); // kept for the next start
        QCOMPARE(users.count(), 1);
        QVERIFY(!store->isLoggedIn());
        // A token can be on hand while nobody is signed in. Code that needs a signed-in user must
        // ask isLoggedIn() and not conclude it from the token.
        QCOMPARE(store->tokenForAPI(), QStringLiteral("good-token"));
    }

    // Only a rejected token is deleted; every other failure keeps it.
    void restoreOutcome_data()
    {
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("tokenKept");
        // This local name hides the fixture's http member within the function. It builds an answer
        // and sends nothing.
        const auto http = [](int status, const QByteArray &body) { return FakeHttpTransport::answer(status, body); };
        const auto failure = [](HttpResponse::Error e) {
            HttpResponse r;
            r.error = e;
            return r;
        };
        QTest::newRow("200 user") << http(200, R"({"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","createdAt":3}})") << true << true;
        // The service took the token but its answer holds no user. Nobody is signed in, yet the
        // token stays because it was not refused.
        QTest::newRow("200 without user") << http(200, "{}") << false << true;
        QTest::newRow("200 HTML") << http(200, "<html/>") << false << true;
        QTest::newRow("401 unauthorized") << http(401, R"({"error":"unauthorized"})") << false << false;
        // Here the status alone decides, since an empty body gives no error code.
        QTest::newRow("401 empty body") << http(401, {}) << false << false;
        // Here the code alone decides, since the status is not 401. Together with the row above it
        // shows that either sign is enough to delete the token.
        QTest::newRow("403 unauthorized code") << http(403, R"({"error":"unauthorized"})") << false << false;
        QTest::newRow("400 other code") << http(400, R"({"error":"invalid_credentials"})") << false << true;
        QTest::newRow("500 HTML") << http(500, "<html>down</html>") << false << true;
        QTest::newRow("503") << http(503, {}) << false << true;
        QTest::newRow("time-out") << failure(HttpResponse::Error::Timeout) << false << true;
        QTest::newRow("no connection") << failure(HttpResponse::Error::Connection) << false << true;
        QTest::newRow("not HTTP") << HttpResponse() << false << true;
        // An answer this large is no account record: undecodable, whatever it holds.
        const QByteArray user = R"({"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","createdAt":3}})";
        // Spaces after the object are valid JSON, so size is all that differs between this row and
        // the next. This one is exactly 1048576 bytes and is read; one byte more is refused.
        QTest::newRow("200 user padded to 1 MiB") << http(200, user + QByteArray(1024 * 1024 - user.size(), ' ')) << true << true;
        QTest::newRow("200 user padded past 1 MiB") << http(200, user + QByteArray(1024 * 1024 - user.size() + 1, ' ')) << false << true;
    }
    void restoreOutcome()
    {
        QFETCH(HttpResponse, answer);
        QFETCH(bool, signedIn);
        QFETCH(bool, tokenKept);
        FakeHttpTransport fakeHttp;
        fakeHttp.handler = [&](const HttpRequest &) { return answer; };
        FakeKeychain fakeKeychain;
        // Put in before the store is created, so that the restore has a token to send and the
        // chosen answer is used.
        fakeKeychain.items.insert({service, AuthStore::keychainAccount()}, "tok");
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        QSignalSpy users(&store, &AuthStore::currentUserChanged);
        QTRY_VERIFY(!store.isRestoring());
        QCOMPARE(store.isLoggedIn(), signedIn);
        // One assignment in every row, signed in or not, so observers learn that the question is
        // settled.
        QCOMPARE(users.count(), 1);
        QCOMPARE(fakeKeychain.items.contains({service, AuthStore::keychainAccount()}), tokenKept);
        QCOMPARE(store.message(), QString());
    }

    // --- the headers each request carries over real HTTP

    void headersOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("GET, no body, token") << QByteArray("GET") << "/v1/auth/me" << false << true;
        QTest::newRow("GET, no body, no token") << QByteArray("GET") << "/v1/clipboard" << false << false;
        QTest::newRow("POST, body, no token") << QByteArray("POST") << "/v1/auth/login" << true << false;
        QTest::newRow("POST, body and token") << QByteArray("POST") << "/v1/auth/logout" << true << true;
        QTest::newRow("PUT, body and token") << QByteArray("PUT") << "/v1/clipboard" << true << true;
        QTest::newRow("POST, no body, token") << QByteArray("POST") << "/v1/auth/logout" << false << true;
    }
    void headersOnTheWire()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, withBody);
        QFETCH(bool, withToken);
        // Restoring has ended and found no token, so the store adds no request of its own to those
        // counted below.
        auto store = ready(makeStore());
        const QByteArray body = R"({"items":[]})";
        const auto r = wait(store->request(path, method, withBody ? std::optional<QByteArray>(body) : std::nullopt,
                                           withToken ? std::optional<QString>(QStringLiteral("tok-1")) : std::nullopt));
        QVERIFY(r);
        // The status does not matter: the service has not issued tok-1 and may refuse it. A result
        // that is no transport failure shows that the request arrived.
        QVERIFY(!r->isTransportFailure());
        const auto sent = cloud->requests(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, method);
        QCOMPARE(sent.first().header("Accept"), QByteArray("application/json"));
        // An absent header is compared as an empty value, so the rows without a body or token
        // expect an empty byte array.
        QCOMPARE(sent.first().header("Content-Type"), withBody ? QByteArray("application/json; charset=utf-8") : QByteArray());
        QCOMPARE(sent.first().header("Authorization"), withToken ? QByteArray("Bearer tok-1") : QByteArray());
        QCOMPARE(sent.first().body, withBody ? body : QByteArray());
    }

    // --- registration and code requests

    void registration()
    {
        auto store = ready(makeStore());
        store->sendRegistrationCode(QStringLiteral(" +86 138-0013-8000 "));
        // The call clears the message at once. The text about the sent code appears after the
        // answer, so the two checks see different moments.
        QCOMPARE(store->message(), QString());
        QTRY_COMPARE(store->message(), codeSent);
        // Looked up under the bare number, so this also shows that the prefix, spaces and hyphens
        // were removed before sending.
        const auto code = cloud->server->lastSmsCode(phone);
        QVERIFY(code);

        QSignalSpy busy(store.get(), &AuthStore::isBusyChanged);
        store->registerAccount(QStringLiteral("+86 138 0013 8000"), QStringLiteral("  Me@Example.COM "), *code,
                               QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), QStringLiteral("注册成功，请使用手机号登录。"));
        // One change to busy and one back. A third would mean that the flag flickered during the
        // call.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!store->isBusy());
        // Kept in the bare form, not as typed, so a sign-in form can be filled with it directly.
        QCOMPARE(store->registrationCompletedPhone(), phone);
        QVERIFY(!store->isLoggedIn()); // not signed in
        QVERIFY(!storedToken());       // and no token kept

        const auto sent = cloud->requests(QStringLiteral("/v1/auth/register"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().header("Authorization").isEmpty());
        const QJsonObject body = *PlainJson::parseObject(sent.first().body);
        // The whole object is compared, so an extra field would fail too. The e-mail arrives
        // trimmed and in lower case, while code and passwords are passed on as entered.
        QCOMPARE(body, (QJsonObject{{"phone", phone}, {"smsCode", *code}, {"password", "secret1"},
                                    {"confirmation", "secret1"}, {"email", "me@example.com"}}));

        QCOMPARE(store->consumeRegistrationCompletedPhone(), phone);
        // The number can be taken once. The first call returns and clears it, so a second observer
        // does not act on the same registration again.
        QCOMPARE(store->consumeRegistrationCompletedPhone(), std::nullopt);

        // The same number again: the service's own text.
        store->sendRegistrationCode(phone);
        QTRY_COMPARE(store->message(), QStringLiteral("该手机号已经注册，请直接登录。"));
    }

    void registrationErrors()
    {
        auto store = ready(makeStore());
        // No code was ever requested.
        store->registerAccount(phone, QStringLiteral(" \t "), QStringLiteral("123456"), QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), QStringLiteral("短信验证码错误。"));
        QVERIFY(!store->isBusy());
        QCOMPARE(store->registrationCompletedPhone(), std::nullopt);
        // An e-mail of spaces means none: the body has no "email".
        QVERIFY(!PlainJson::parseObject(cloud->requests(QStringLiteral("/v1/auth/register")).first().body)->contains(QStringLiteral("email")));

        // Gives the address to another number first, so that the refusal below comes from the
        // e-mail and not from the phone or the code.
        QVERIFY(cloud->server->addAccount(QStringLiteral("13900139000"), QStringLiteral("secret1"), QStringLiteral("taken@example.com")));
        store->sendRegistrationCode(phone);
        QTRY_COMPARE(store->message(), codeSent);
        // The capitals show that the address is brought to lower case before sending, so it meets
        // the account stored in small letters.
        store->registerAccount(phone, QStringLiteral("TAKEN@example.com"), *cloud->server->lastSmsCode(phone),
                               QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), QStringLiteral("该邮箱已经绑定其他账号。"));

        // A successful registration's number is cleared by the next attempt, even one that fails validation.
        store->registerAccount(phone, QString(), *cloud->server->lastSmsCode(phone), QStringLiteral("secret1"), QStringLiteral("secret1"));
        // The same code works after the refusal above, so a registration turned down for its
        // e-mail does not use up the code.
        QTRY_COMPARE(store->message(), QStringLiteral("注册成功，请使用手机号登录。"));
        store->registerAccount(QStringLiteral("123"), QString(), QString(), QString(), QString());
        // No event loop has run since the call, so clearing the number is part of the call itself
        // and comes even though validation stops it.
        QCOMPARE(store->registrationCompletedPhone(), std::nullopt);
        QCOMPARE(store->message(), QStringLiteral("请输入有效的 11 位手机号。"));
    }

    // A 2xx answer that is not a sign-in answer is a failure of the call.
    void registrationUndecodableAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no token") << QByteArray(R"({"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","createdAt":1}})");
        QTest::newRow("no user") << QByteArray(R"({"token":"t"})");
        QTest::newRow("HTML") << QByteArray("<html></html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("empty token") << authBody(QString());
        // The doubled backslashes leave JSON escapes in the body, so the parser delivers a token
        // with a real carriage return and line feed.
        QTest::newRow("token with a line break") << authBody(QStringLiteral("t\\r\\nX-Injected: 1"));
    }
    void registrationUndecodableAnswer()
    {
        QFETCH(QByteArray, body);
        FakeHttpTransport fakeHttp;
        fakeHttp.handler = [&](const HttpRequest &) { return FakeHttpTransport::answer(200, body); };
        FakeKeychain fakeKeychain;
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        store.registerAccount(phone, QString(), QStringLiteral("123456"), QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTRY_COMPARE(store.message(), connectionFailed);
        // The number is published after the answer has been decoded, so a 200 status alone does
        // not count as a completed registration.
        QCOMPARE(store.registrationCompletedPhone(), std::nullopt);
        QVERIFY(!store.isBusy());
    }

    // Validation happens before any request, in the documented order.
    void validation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        const QString badPhone = QStringLiteral("请输入有效的 11 位手机号。");
        const QString badEmail = QStringLiteral("请输入有效的邮箱地址，或留空跳过。");
        const QString shortPassword = QStringLiteral("密码至少需要 6 位。");
        const QString mismatch = QStringLiteral("两次输入的密码不一致。");
        const QString badCode = QStringLiteral("请输入 6 位短信验证码。");
        // Five letters, each an e followed by a combining accent, make ten code units. Length is
        // counted in characters as the user sees them, so this is 5 and too short for the minimum
        // of 6.
        const QString decomposed5 = QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301");
        // Register arguments are phone, e-mail, code, password and confirmation. The checks run in
        // another order: phone, e-mail, password length, confirmation, code. Rows with two wrong
        // values show which one is reported.
        QTest::newRow("register: bad phone and bad e-mail") << "register" << QStringList{"12345", "a@b", "123456", "secret1", "secret1"} << badPhone;
        QTest::newRow("register: bad e-mail") << "register" << QStringList{phone, "a b@c.d", "123456", "secret1", "secret1"} << badEmail;
        QTest::newRow("register: e-mail of spaces, short password") << "register" << QStringList{phone, "   ", "123456", "12345", "12345"} << shortPassword;
        QTest::newRow("register: short and mismatching") << "register" << QStringList{phone, "", "123456", "abc", "xyz"} << shortPassword;
        QTest::newRow("register: five decomposed characters") << "register" << QStringList{phone, "", "123456", decomposed5, decomposed5} << shortPassword;
        QTest::newRow("register: mismatch and bad code") << "register" << QStringList{phone, "", "12", "secret1", "secret2"} << mismatch;
        // The same six-character word with a single accented letter and with a letter plus
        // combining accent. The two count as equal, so the check passes on to the code, whose text
        // is expected here.
        QTest::newRow("register: equivalent confirmation, bad code")
            << "register" << QStringList{phone, "", "12", QString::fromUtf8("caf\u00e9ok"), QString::fromUtf8("cafe\u0301ok")} << badCode;
        QTest::newRow("register: code with leading space") << "register" << QStringList{phone, "", " 123456", "secret1", "secret1"} << badCode;
        QTest::newRow("register code: bad phone") << "sendRegistrationCode" << QStringList{"1380013800"} << badPhone;
        // Eleven characters, but 86 is no start of a mobile number, and taking it off as a prefix
        // would leave nine digits.
        QTest::newRow("login code: 11 chars beginning 86") << "sendLoginCode" << QStringList{"86138001380"} << badPhone;
        // Holds the eleven right digits, but brackets are not among the characters removed from a
        // typed number.
        QTest::newRow("login: bad phone") << "login" << QStringList{"(138)00138000", "secret1"} << badPhone;
        QTest::newRow("login: empty password") << "login" << QStringList{phone, ""} << QStringLiteral("请输入密码。");
        QTest::newRow("SMS login: empty code") << "loginWithSMSCode" << QStringList{phone, ""} << badCode;
        QTest::newRow("SMS login: five digits") << "loginWithSMSCode" << QStringList{phone, "12345"} << badCode;
        QTest::newRow("SMS login: bad phone first") << "loginWithSMSCode" << QStringList{"10800138000", ""} << badPhone;
    }
    void validation()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        FakeHttpTransport fakeHttp;
        FakeKeychain fakeKeychain;
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        QTRY_VERIFY(!store.isRestoring());
        // Gives the call something to clear. The spy is created after it, so this change is not
        // among the two counted.
        store.setMessage(QStringLiteral("old"));
        QSignalSpy messages(&store, &AuthStore::messageChanged);
        if (operation == u"register")
            store.registerAccount(args[0], args[1], args[2], args[3], args[4]);
        else if (operation == u"sendRegistrationCode")
            store.sendRegistrationCode(args[0]);
        else if (operation == u"sendLoginCode")
            store.sendLoginCode(args[0]);
        else if (operation == u"login")
            store.login(args[0], args[1]);
        else
            store.loginWithSMSCode(args[0], args[1]);
        QCOMPARE(store.message(), expected); // set before the call returns
        QCOMPARE(messages.count(), 2);       // cleared first, then the outcome
        // Runs the event loop for a moment, since a request started by a deferred task would not
        // be visible directly after the call.
        QTest::qWait(20);
        QVERIFY(fakeHttp.requests.isEmpty());
        QVERIFY(!store.isBusy());
    }

    // Nothing limits code requests; each outcome sets the message when it arrives.
    void twoQuickCodeRequests()
    {
        // Makes the service refuse the second of two quick requests, so the two calls end
        // differently and both outcomes can be told apart.
        cloud->server->setSmsCooldownSeconds(60);
        auto store = ready(makeStore());
        QStringList seen;
        connect(store.get(), &AuthStore::messageChanged, store.get(), [&] { seen.append(store->message()); });
        store->sendLoginCode(phone);
        store->sendLoginCode(phone);
        QTRY_COMPARE(cloud->requests(QStringLiteral("/v1/auth/login/send-code")).size(), 2);
        // Two calls clear the message and two answers set it, which makes four changes. The empty
        // ones are filtered out below.
        QTRY_COMPARE(seen.size(), 4);
        QStringList outcomes;
        for (const QString &s : seen) {
            if (!s.isEmpty())
                outcomes.append(s);
        }
        // The two answers may arrive in either order, so the list is sorted and compared with its
        // texts in sorted order.
        outcomes.sort();
        QCOMPARE(outcomes, (QStringList{QStringLiteral("验证码发送过于频繁，请稍后再试。"), codeSent}));
        const auto body = PlainJson::parseObject(cloud->requests(QStringLiteral("/v1/auth/login/send-code")).first().body);
        QCOMPARE(*body, (QJsonObject{{"phone", phone}}));
    }

    void codeRequestWithServiceDown()
    {
        RefusingPort down;
        QVERIFY(down.isValid());
        auto store = ready(makeStore(down.url()));
        store->sendRegistrationCode(phone);
        // A code request has its own text for a lost connection, different from the one that
        // sign-in and registration show.
        QTRY_COMPARE(store->message(), QStringLiteral("短信发送失败，请稍后再试。"));
    }

    // --- sign-in

    void passwordLogin()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        auto store = ready(makeStore());
        // Six characters long, so it would pass the length check of registration. Sign-in has no
        // such check, and the refusal comes from the service.
        store->login(QStringLiteral("138 0013 8000"), QStringLiteral("wrong!"));
        QTRY_COMPARE(store->message(), QStringLiteral("手机号、验证码或密码错误。"));
        QVERIFY(!store->isLoggedIn());
        QVERIFY(!storedToken());
        QVERIFY(!store->isBusy());

        // Created after the failed attempt, so the single change counted below belongs to the
        // successful one.
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        store->login(QStringLiteral("+8613800138000"), QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), loginOk);
        QCOMPARE(users.count(), 1);
        QCOMPARE(store->currentUser()->phone, phone);
        QVERIFY(!store->isBusy());
        const auto token = store->tokenForAPI();
        QVERIFY(token);
        QCOMPARE(storedToken(), token->toUtf8());
        // Uses the token for a real call, which shows that the service knows it and not just that
        // some text was kept.
        const auto me = wait(store->request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token));
        QVERIFY(me && me->succeeded());

        // The last of two login requests, since the wrong password was sent as well.
        const QJsonObject body = *PlainJson::parseObject(cloud->requests(QStringLiteral("/v1/auth/login")).last().body);
        QCOMPARE(body, (QJsonObject{{"phone", phone}, {"password", "secret1"}}));
    }

    // Passwords are sent as typed: not trimmed, no minimum length at sign-in.
    void passwordOfSpaces()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("   ")));
        auto store = ready(makeStore());
        // Three spaces are not empty and are fewer than six characters. Trimming would make this
        // an empty password, and a length check would refuse it, so success rules out both.
        store->login(phone, QStringLiteral("   "));
        QTRY_COMPARE(store->message(), loginOk);
        QVERIFY(store->isLoggedIn());
    }

    void smsLogin()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        auto store = ready(makeStore());
        store->sendLoginCode(phone);
        QTRY_COMPARE(store->message(), codeSent);
        const QString code = *cloud->server->lastSmsCode(phone);
        // Codes come from the service and could happen to be 000000. Choosing the other value in
        // that case makes sure that the wrong code is really wrong.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        store->loginWithSMSCode(phone, wrong);
        QTRY_COMPARE(store->message(), QStringLiteral("短信验证码错误。"));
        QVERIFY(!store->isLoggedIn());

        store->loginWithSMSCode(phone, fullWidth(code)); // full-width digits pass and are sent as typed
        QTRY_COMPARE(store->message(), loginOk);
        QVERIFY(store->isLoggedIn());
        // Signing in by code stores the token in the keychain just as signing in by password does.
        QVERIFY(storedToken());
        const QJsonObject body = *PlainJson::parseObject(cloud->requests(QStringLiteral("/v1/auth/login")).last().body);
        QCOMPARE(body, (QJsonObject{{"phone", phone}, {"smsCode", fullWidth(code)}}));
    }

    // A token that could not be sent as it is (empty, or holding a control
    // character that would start a header line of its own) is no sign-in.
    void loginAnswerWithUnusableToken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << authBody(QString());
        QTest::newRow("CR LF") << authBody(QStringLiteral("t\\r\\nX-Injected: 1"));
        QTest::newRow("NUL") << authBody(QStringLiteral("t\\u0000"));
        QTest::newRow("DEL") << authBody(QStringLiteral("t\\u007f"));
        // The answer itself is valid and would sign the user in. The added mebibyte of spaces
        // takes it over the size limit, so size alone is the reason for refusal.
        QTest::newRow("valid, padded past 1 MiB") << authBody(QStringLiteral("t")) + QByteArray(1024 * 1024, ' ');
    }
    void loginAnswerWithUnusableToken()
    {
        QFETCH(QByteArray, body);
        FakeHttpTransport fakeHttp;
        fakeHttp.handler = [&](const HttpRequest &) { return FakeHttpTransport::answer(200, body); };
        FakeKeychain fakeKeychain;
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        QTRY_VERIFY(!store.isRestoring());
        store.login(phone, QStringLiteral("secret1"));
        QTRY_COMPARE(store.message(), connectionFailed);
        QVERIFY(!store.isBusy());
        QVERIFY(!store.isLoggedIn());
        // The token is checked before it is stored. Otherwise an unusable one would stay in the
        // keychain and be found again at the next start.
        QVERIFY(!fakeKeychain.items.contains({service, AuthStore::keychainAccount()}));
    }

    // A stored token with a line break is never sent; the user stays signed out.
    void restoreWithUnsendableToken()
    {
        FakeHttpTransport fakeHttp;
        fakeHttp.handler = [](const HttpRequest &) { return FakeHttpTransport::answer(200, "{}"); };
        FakeKeychain fakeKeychain;
        // Written straight into the fake, since signing in would not store such a token. Here the
        // bytes hold a real carriage return and line feed, with no JSON escape in between.
        fakeKeychain.items.insert({service, AuthStore::keychainAccount()}, "t\r\nX-Injected: 1");
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        QTRY_VERIFY(!store.isRestoring());
        QVERIFY(!store.isLoggedIn());
        QVERIFY(fakeHttp.requests.isEmpty());
    }

    void loginWithServiceDown()
    {
        RefusingPort down;
        QVERIFY(down.isValid());
        auto store = ready(makeStore(down.url()));
        store->login(phone, QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), connectionFailed);
        // The flag must fall after a failure too, or later submissions would end without a
        // request.
        QVERIFY(!store->isBusy());
        QVERIFY(!store->isLoggedIn());
    }

    // isBusy is tested when the task begins: the second submission passes
    // validation, then ends without a request.
    void secondSubmissionWhileBusy()
    {
        FakeHttpTransport fakeHttp; // answers only when told
        FakeKeychain fakeKeychain;
        AuthStore store(fakeHttp, fakeKeychain, cloud->url(), service);
        QTRY_VERIFY(!store.isRestoring());
        QSignalSpy messages(&store, &AuthStore::messageChanged);
        store.login(phone, QStringLiteral("secret1"));
        // Called before the event loop has run, so neither task has begun and the busy flag is
        // still false for both.
        store.loginWithSMSCode(phone, QStringLiteral("123456"));
        QCOMPARE(messages.count(), 2); // each cleared the message
        QTRY_VERIFY(store.isBusy());
        // Gives the second task time to begin and end, so the count below shows that it sent
        // nothing and not that it was still waiting.
        QTest::qWait(50);
        QCOMPARE(fakeHttp.requests.size(), 1);
        QVERIFY(store.isBusy());
        fakeHttp.calls.first()->respond(FakeHttpTransport::answer(200, authBody(QStringLiteral("t1"))));
        QTRY_VERIFY(!store.isBusy());
        // The second submission ended without a message of its own, so the outcome of the first
        // one stays visible.
        QCOMPARE(store.message(), loginOk);
        QCOMPARE(fakeHttp.requests.size(), 1);
    }

    void secondRegistrationWhileBusy()
    {
        auto store = ready(makeStore());
        store->sendRegistrationCode(phone);
        QTRY_COMPARE(store->message(), codeSent);
        const QString code = *cloud->server->lastSmsCode(phone);
        QSignalSpy busy(store.get(), &AuthStore::isBusyChanged);
        store->registerAccount(phone, QString(), code, QStringLiteral("secret1"), QStringLiteral("secret1"));
        store->registerAccount(phone, QString(), code, QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), QStringLiteral("注册成功，请使用手机号登录。"));
        QCOMPARE(cloud->requests(QStringLiteral("/v1/auth/register")).size(), 1);
        // One change on and one off: the refused second task must not switch the flag, or it would
        // end the busy state while the first is still running.
        QCOMPARE(busy.count(), 2);
        // The second call cleared the number when it was made, before the first had finished, so
        // the later success could still set it.
        QCOMPARE(store->registrationCompletedPhone(), phone);
    }

    // --- logout

    void logoutWithToken()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        auto store = ready(makeStore());
        store->login(phone, QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), loginOk);
        // Copied before logging out, because afterwards the store no longer gives it out and the
        // checks below need it.
        const QString token = *store->tokenForAPI();

        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QSignalSpy busy(store.get(), &AuthStore::isBusyChanged);
        store->logout();
        // No event loop has run yet, so this and the checks up to the message show what logout()
        // does by itself. The user does not wait for the network to be signed out.
        QCOMPARE(users.count(), 1);
        QVERIFY(!store->isLoggedIn());
        QVERIFY(!storedToken());
        QVERIFY(!store->tokenForAPI());
        QCOMPARE(store->message(), QStringLiteral("已退出登录"));
        QTRY_COMPARE(cloud->requests(QStringLiteral("/v1/auth/logout")).size(), 1);
        const auto sent = cloud->requests(QStringLiteral("/v1/auth/logout")).first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("Authorization"), "Bearer " + token.toUtf8());
        QVERIFY(sent.body.isEmpty());
        // The notice to the service runs in the background and does not mark the store as busy, so
        // a new sign-in is not held up by it.
        QCOMPARE(busy.count(), 0);
        // The service no longer accepts the token.
        const auto me = wait(store->request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token));
        QVERIFY(me && me->authError);
        QCOMPARE(me->authError->code(), QStringLiteral("unauthorized"));
    }

    // An observer's last request goes out with the token; the notice that
    // revokes it follows once that request has ended, however it ended.
    void logoutNoticeWaitsForDeferredRequests()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        auto store = ready(makeStore());
        store->login(phone, QStringLiteral("secret1"));
        QTRY_COMPARE(store->message(), loginOk);
        const QString token = *store->tokenForAPI();
        // Deferring outside a sign-out does nothing.
        store->deferLogoutNotice(store->request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token));

        QPointer<AuthRequest> slow, aborted;
        // Runs inside logout(), while observers are being told that the user is gone. That is the
        // time in which deferLogoutNotice() has an effect.
        connect(store.get(), &AuthStore::currentUserChanged, this, [&] {
            slow = store->request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token);
            aborted = store->request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token);
            store->deferLogoutNotice(slow);
            store->deferLogoutNotice(aborted);
        });
        // Drops the sign-in and the early request from the record, so the order checked below is
        // that of the sign-out alone.
        cloud->server->clearReceivedRequests();
        store->logout();
        // A cancelled request counts as ended. If the notice waited for a successful answer, this
        // one would hold it back for good.
        aborted->abort();
        QTRY_COMPARE(cloud->requests(QStringLiteral("/v1/auth/logout")).size(), 1);
        const auto received = cloud->server->receivedRequests();
        QVERIFY(!received.isEmpty());
        QCOMPARE(received.last().path, QStringLiteral("/v1/auth/logout"));
        // The slow request has finished and deleted itself by the time the notice arrives, so the
        // token was not revoked while that request was still using it.
        QVERIFY(!slow);
    }

    void logoutWithoutToken()
    {
        auto store = ready(makeStore());
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        store->logout();
        QCOMPARE(users.count(), 1); // none assigned, observers told
        QCOMPARE(store->message(), QStringLiteral("已退出登录"));
        // A notice would be sent from the event loop, so it gets time to appear before the record
        // is found empty. Without a token there is nothing to revoke.
        QTest::qWait(50);
        QVERIFY(cloud->server->receivedRequests().isEmpty());
    }

    void logoutWithServiceDown()
    {
        storeToken(QStringLiteral("t"));
        RefusingPort down;
        QVERIFY(down.isValid());
        // The restore cannot reach the service and so keeps the token, which means that logout()
        // has one to delete and a notice to attempt.
        auto store = ready(makeStore(down.url()));
        store->logout();
        QVERIFY(!storedToken());
        QCOMPARE(store->message(), QStringLiteral("已退出登录"));
        QTest::qWait(50);
        QCOMPARE(store->message(), QStringLiteral("已退出登录")); // its failure shows nothing
    }

    // --- the keychain refuses to store the token

    void keychainWriteFailure()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        FakeKeychain fakeKeychain;
        // Sign-in has to succeed all the same: the user is known and the token valid, and what is
        // lost is being signed in at the next start.
        fakeKeychain.failWrites = true;
        fakeKeychain.items.insert({service, AuthStore::keychainAccount()}, "older-account-token");
        {
            // The inner block ends the store's life, which stands for the end of a run. What was
            // held in memory goes with it, while the fake keychain stays for the next store.
            AuthStore store(http, fakeKeychain, cloud->url(), service);
            QTRY_VERIFY(!store.isRestoring());
            store.login(phone, QStringLiteral("secret1"));
            QTRY_COMPARE(store.message(), loginOk);
            QVERIFY(store.isLoggedIn());
            QVERIFY(fakeKeychain.items.isEmpty()); // nothing stored, the older token gone too
            // The token lives in memory for this run, so the mirroring can use it.
            const auto token = store.tokenForAPI();
            QVERIFY(token);
            // The service accepts the token, so the copy in memory is the one it issued and not
            // the older one that was in the keychain.
            const auto put = wait(store.request(QStringLiteral("/v1/clipboard"), "PUT", QByteArray(R"({"items":[]})"), token));
            QVERIFY(put && put->succeeded());

            store.logout();
            QVERIFY(!store.tokenForAPI());
            QTRY_COMPARE(cloud->requests(QStringLiteral("/v1/auth/logout")).size(), 1);
            // The notice carries the token from memory, so the service is told to revoke it even
            // though it was never stored.
            QCOMPARE(cloud->requests(QStringLiteral("/v1/auth/logout")).first().header("Authorization"), "Bearer " + token->toUtf8());
        }
        // The next run finds no token and asks nothing.
        cloud->server->clearReceivedRequests();
        AuthStore next(http, fakeKeychain, cloud->url(), service);
        QTRY_VERIFY(!next.isRestoring());
        QVERIFY(!next.isLoggedIn());
        QVERIFY(cloud->server->receivedRequests().isEmpty());
    }

    // --- the rest of the published state

    void everyAssignmentNotifies()
    {
        auto store = ready(makeStore());
        QSignalSpy messages(store.get(), &AuthStore::messageChanged);
        QSignalSpy users(store.get(), &AuthStore::currentUserChanged);
        QSignalSpy phones(store.get(), &AuthStore::registrationCompletedPhoneChanged);
        store->setMessage(QStringLiteral("x"));
        store->setMessage(QStringLiteral("x"));
        // Setting the same text again still gives a signal. An observer can therefore show a
        // repeated message anew, but must not take a signal as proof that the value differs.
        QCOMPARE(messages.count(), 2);
        store->logout();
        store->logout();
        QCOMPARE(users.count(), 2);
        store->consumeRegistrationCompletedPhone();
        // There was no number to take, yet the call assigns and announces. An observer that
        // consumes the number inside its own handler has to expect to be called again.
        QCOMPARE(phones.count(), 1);
        // Readable through the meta-object as well.
        QCOMPARE(store->property("message").toString(), QStringLiteral("已退出登录"));
        // The property names are part of what users of the meta-object rely on. Renaming one would
        // compile, and just a lookup by text such as this would notice.
        QCOMPARE(store->property("isLoggedIn").toBool(), false);
    }

    void resetPasswordIsNotOffered()
    {
        auto store = ready(makeStore());
        store->resetPassword(phone, QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("secret1"));
        // Set inside the call, without validation of the arguments or a request, so the same text
        // is the outcome even for a valid phone and matching passwords.
        QCOMPARE(store->message(), QStringLiteral("当前云端找回密码还需要接入邮件验证码服务，暂未开放直接重置。"));
        QTest::qWait(20);
        QVERIFY(cloud->server->receivedRequests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuthStore)
#include "tst_account_store.moc"
