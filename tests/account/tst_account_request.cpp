/*
 * Tests a single request made through AuthStore: the address built from base and path, the
 * headers, the timeout, and how an answer or a failure becomes an AuthResult. Most tests use a
 * fake transport that records what it is given and answers from a handler, or stays pending
 * without one, while the abort and redirect tests use real local sockets. A result reaches the
 * callback given to then() from the event loop, not from inside request() or abort(), so tests
 * must register first and then wait. A finished request deletes itself, so its pointer must not be
 * used after the result has come.
 */
#include "AuthStore.h"
#include "FakeHttpTransport.h"
#include "FakeKeychain.h"
#include "QtHttpTransport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

const QUrl base(QStringLiteral("http://127.0.0.1:8787"));

// Waits for the request's result; nullopt when none came.
std::optional<AuthResult> wait(AuthRequest *request)
{
    // The callback writes to locals of this function. When the wait times out, destroying this
    // object on return cuts the callback off, so a late result cannot write to a variable that is
    // gone.
    QObject context;
    std::optional<AuthResult> result;
    request->then(&context, [&](const AuthResult &r) { result = r; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    // The outcome of the 20-second wait is ignored above because an empty optional already says
    // that nothing came. Callers must test it before reading the result.
    return result;
}

// Answers every connection with a canned reply and counts what it read.
class CannedServer : public QObject
{
public:
    // Listens as soon as it is constructed, so port() can be put into another server's reply or a
    // base address right after.
    explicit CannedServer(const QByteArray &reply) : m_reply(reply)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_received += s->readAll();
                    // A header may arrive in pieces, so nothing is answered until the blank line
                    // that ends it has been read. A body is not waited for.
                    if (m_received.contains("\r\n\r\n")) {
                        ++requests;
                        s->write(m_reply);
                        // Closes once the pending bytes are written, so the reply is not cut
                        // short.
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, so servers in the same test, or parallel runs,
        // do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray received() const { return m_received; }
    // Counts answered headers, not connections: a client that connects and sends nothing leaves it
    // at 0.
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_received;
};

} // namespace

class TestAuthRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Slashes at both ends of the path are dropped and one is put between base and path, so
    // "//v1/auth/me//" and "v1/auth/me" give the same address. A path that is part of the base is
    // kept in front.
    void url_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString me = QStringLiteral("http://127.0.0.1:8787/v1/auth/me");
        QTest::newRow("leading slash") << "http://127.0.0.1:8787" << "/v1/auth/me" << me;
        QTest::newRow("no leading slash") << "http://127.0.0.1:8787" << "v1/auth/me" << me;
        QTest::newRow("trailing slash") << "http://127.0.0.1:8787" << "/v1/auth/me/" << me;
        QTest::newRow("several slashes at both ends") << "http://127.0.0.1:8787" << "//v1/auth/me//" << me;
        QTest::newRow("base ends with slash") << "http://127.0.0.1:8787/" << "/v1/auth/me" << me;
        QTest::newRow("base with a path") << "https://api.example.com/cloud" << "/v1/clipboard"
                                          << "https://api.example.com/cloud/v1/clipboard";
        // A bare question mark would start a query and leave the path as "/a", so it has to be
        // encoded as %3F.
        QTest::newRow("question mark stays in the path") << "https://api.example.com" << "/a?b"
                                                         << "https://api.example.com/a%3Fb";
    }
    void url()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        FakeHttpTransport http;
        FakeKeychain keychain;
        AuthStore store(http, keychain, QUrl(base));
        QCOMPARE(store.urlForPath(path).toString(QUrl::FullyEncoded), expected);
        store.request(path);
        // No event loop has run since request() was called, so the transport must have been handed
        // the request inside that call. The empty keychain means that the store has no request of
        // its own to add.
        QCOMPARE(http.requests.size(), 1);
        QCOMPARE(http.requests.first().url.toString(QUrl::FullyEncoded), expected);
    }

    void headers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<Headers>("expected");
        const QPair<QByteArray, QByteArray> accept{"Accept", "application/json"};
        const QPair<QByteArray, QByteArray> type{"Content-Type", "application/json; charset=utf-8"};
        // headers() replaces this value before comparing, so what counts in the row is the
        // header's name and its place in the list.
        const QPair<QByteArray, QByteArray> auth{"Authorization", "Bearer tök"};
        QTest::newRow("GET, no token") << QByteArray("GET") << false << false << Headers{accept};
        QTest::newRow("GET with token") << QByteArray("GET") << false << true << Headers{accept, auth};
        // Content-Type depends on whether there is a body, not on the method: the POST row without
        // a body expects none.
        QTest::newRow("POST with body, no token") << QByteArray("POST") << true << false << Headers{accept, type};
        QTest::newRow("PUT with body and token") << QByteArray("PUT") << true << true << Headers{accept, type, auth};
        QTest::newRow("POST without body, with token") << QByteArray("POST") << false << true << Headers{accept, auth};
        QTest::newRow("unusual method sent unchanged") << QByteArray("PATCH") << false << false << Headers{accept};
    }
    void headers()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withBody);
        QFETCH(bool, withToken);
        QFETCH(Headers, expected);
        FakeHttpTransport http;
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        const std::optional<QByteArray> body = withBody ? std::optional<QByteArray>("{\"a\":1}") : std::nullopt;
        const std::optional<QString> token = withToken ? std::optional<QString>(QString::fromUtf8("tök")) : std::nullopt;
        store.request(QStringLiteral("/v1/clipboard"), method, body, token);
        QCOMPARE(http.requests.size(), 1);
        const HttpRequest &sent = http.requests.first();
        // Copied into the list type of the table so that both sides can be compared directly. The
        // order counts too: Accept, then Content-Type, then Authorization.
        Headers actual;
        for (const auto &h : sent.headers)
            actual.append(h);
        // "Bearer " + the token's UTF-8 bytes
        for (auto &h : expected) {
            // QFETCH made a copy of the row, so changing expected here does not alter the table.
            if (h.first == "Authorization")
                h.second = QByteArray("Bearer ") + QString::fromUtf8("tök").toUtf8();
        }
        QCOMPARE(actual, expected);
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.timeoutMs, 15000);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        const QString generic = QStringLiteral("云端操作失败，请稍后重试。");
        QTest::newRow("200") << 200 << QByteArray("{\"user\":1}") << true << "" << "";
        QTest::newRow("204 empty") << 204 << QByteArray() << true << "" << "";
        // The full range from 200 to 299 is success whatever the body holds. This one is not even
        // JSON, and making sense of it is left to the caller.
        QTest::newRow("299") << 299 << QByteArray("x") << true << "" << "";
        QTest::newRow("304") << 304 << QByteArray() << false << "server_error" << generic;
        QTest::newRow("500 HTML") << 500 << QByteArray("<html>oops</html>") << false << "server_error" << generic;
        QTest::newRow("400 sms_cooldown") << 400 << QByteArray(R"({"error":"sms_cooldown"})") << false << "sms_cooldown"
                                          << QStringLiteral("验证码发送过于频繁，请稍后再试。");
        // Codes are matched with their case. The code is still handed on as the service sent it,
        // and just the text falls back to the general one.
        QTest::newRow("400 code in upper case") << 400 << QByteArray(R"({"error":"SMS_COOLDOWN"})") << false << "SMS_COOLDOWN" << generic;
        // When "error" is not a string, or the body is no object, the code becomes server_error.
        // The rows below cover a missing key, a number and an array.
        QTest::newRow("400 error null") << 400 << QByteArray(R"({"error":null})") << false << "server_error" << generic;
        QTest::newRow("400 empty object") << 400 << QByteArray("{}") << false << "server_error" << generic;
        QTest::newRow("400 error a number") << 400 << QByteArray(R"({"error":7})") << false << "server_error" << generic;
        QTest::newRow("400 array") << 400 << QByteArray(R"(["sms_cooldown"])") << false << "server_error" << generic;
        QTest::newRow("401 unauthorized") << 401 << QByteArray(R"({"error":"unauthorized","detail":1})") << false << "unauthorized"
                                          << QStringLiteral("登录状态已失效，请重新登录。");
        // The status does not supply a code: without a body this is server_error, not
        // unauthorized. A caller that wants to treat 401 specially has to look at the status as
        // well.
        QTest::newRow("401 no body") << 401 << QByteArray() << false << "server_error" << generic;
        // An empty string is still a string, so it stays as the code instead of turning into
        // server_error.
        QTest::newRow("409 empty code") << 409 << QByteArray(R"({"error":""})") << false << "" << generic;
        QTest::newRow("503 server_error") << 503 << QByteArray(R"({"error":"server_error"})") << false << "server_error" << generic;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeded);
        QFETCH(QString, code);
        QFETCH(QString, text);
        FakeHttpTransport http;
        http.handler = [&](const HttpRequest &) { return FakeHttpTransport::answer(status, body); };
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        const auto r = wait(store.request(QStringLiteral("/v1/auth/me")));
        QVERIFY(r);
        QCOMPARE(r->succeeded(), succeeded);
        QCOMPARE(r->status, status);
        // The raw body is handed on for failures too, so a caller can read more from it than the
        // error code.
        QCOMPARE(r->body, body);
        QVERIFY(!r->isTransportFailure());
        if (succeeded) {
            // The result is either a success without an error or a failure with one. Returning
            // here keeps the checks below from reading an empty optional.
            QVERIFY(!r->authError);
            return;
        }
        QVERIFY(r->authError);
        QCOMPARE(r->authError->kind(), AuthError::Kind::Server);
        QCOMPARE(r->authError->code(), code);
        QCOMPARE(r->authError->errorDescription(), text);
    }

    void codeTable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone_already_registered") << "phone_already_registered" << "该手机号已经注册，请直接登录。";
        QTest::newRow("email_already_registered") << "email_already_registered" << "该邮箱已经绑定其他账号。";
        QTest::newRow("invalid_credentials") << "invalid_credentials" << "手机号、验证码或密码错误。";
        QTest::newRow("invalid_registration") << "invalid_registration" << "请检查手机号、验证码和密码格式。";
        QTest::newRow("password_mismatch") << "password_mismatch" << "两次输入的密码不一致。";
        QTest::newRow("invalid_phone") << "invalid_phone" << "请输入有效的手机号。";
        QTest::newRow("sms_cooldown") << "sms_cooldown" << "验证码发送过于频繁，请稍后再试。";
        QTest::newRow("sms_code_invalid") << "sms_code_invalid" << "短信验证码错误。";
        QTest::newRow("sms_code_expired") << "sms_code_expired" << "短信验证码已过期，请重新获取。";
        QTest::newRow("sms_not_configured") << "sms_not_configured" << "短信服务尚未配置，请联系管理员。";
        QTest::newRow("sms_send_failed") << "sms_send_failed" << "短信发送失败，请稍后再试。";
        QTest::newRow("unauthorized") << "unauthorized" << "登录状态已失效，请重新登录。";
        QTest::newRow("server_error") << "server_error" << "云端操作失败，请稍后重试。";
        QTest::newRow("unknown") << "quota_exceeded" << "云端操作失败，请稍后重试。";
        QTest::newRow("empty") << "" << "云端操作失败，请稍后重试。";
        QTest::newRow("surrounding space") << " unauthorized" << "云端操作失败，请稍后重试。";
    }
    // Asks the error type directly, without a store or transport, so a failure here points at the
    // table of texts and not at the handling of answers. The text has to match exactly, as the
    // leading-space row shows.
    void codeTable()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(AuthError::server(code).errorDescription(), text);
    }

    void notHttp()
    {
        FakeHttpTransport http;
        http.handler = [](const HttpRequest &) { return HttpResponse(); }; // no error, no HTTP status line
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        const auto r = wait(store.request(QStringLiteral("/v1/auth/me")));
        QVERIFY(r && r->authError);
        // Kept apart from a Server error because no status was received. It is not a transport
        // failure either, since the transport reported none.
        QCOMPARE(r->authError->kind(), AuthError::Kind::InvalidResponse);
        QCOMPARE(r->authError->errorDescription(), QStringLiteral("云端返回了无效响应，请稍后重试。"));
    }

    // A token with a control character would write header lines of its own:
    // nothing is sent and the request fails as an invalid response.
    void unsendableToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("CR LF and a header") << QStringLiteral("abc\r\nX-Injected: 1");
        QTest::newRow("line feed") << QStringLiteral("abc\n");
        // The NUL is appended as a character of its own, so the string really holds it and the c
        // that follows, four characters in all.
        QTest::newRow("NUL") << QString(QStringLiteral("ab")).append(QChar(0)).append(u'c');
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("DEL") << QStringLiteral("a\x7f");
        // U+0085 is a control character outside ASCII. A check for codes below 0x20 and for 0x7F
        // alone would miss it.
        QTest::newRow("C1 next line") << QString::fromUtf8("a\u0085b");
    }
    void unsendableToken()
    {
        QFETCH(QString, token);
        FakeHttpTransport http;
        // Would answer with success, so a token that was sent after all would fail the checks
        // below instead of looking like another kind of error.
        http.handler = [](const HttpRequest &) { return FakeHttpTransport::answer(200, "{}"); };
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        QTRY_VERIFY(!store.isRestoring());
        AuthRequest *request = store.request(QStringLiteral("/v1/clipboard"), "PUT", QByteArray("{}"), token);
        QObject context;
        std::optional<AuthResult> result;
        request->then(&context, [&](const AuthResult &r) { result = r; });
        QVERIFY(!result); // never from inside request()
        QTRY_VERIFY(result);
        QVERIFY(http.requests.isEmpty());
        QVERIFY(!result->succeeded());
        // The caller sees this as an answer that could not be used, not as a network failure,
        // although no request went out.
        QVERIFY(!result->isTransportFailure());
        QVERIFY(result->authError);
        QCOMPARE(result->authError->kind(), AuthError::Kind::InvalidResponse);
    }

    void transportErrorPassedOn_data()
    {
        QTest::addColumn<HttpResponse::Error>("error");
        // Cancelled is left out of these rows because abort() leads to it, and the two abort tests
        // below cover that.
        QTest::newRow("connection") << HttpResponse::Error::Connection;
        QTest::newRow("timeout") << HttpResponse::Error::Timeout;
        QTest::newRow("other") << HttpResponse::Error::Other;
    }
    void transportErrorPassedOn()
    {
        QFETCH(HttpResponse::Error, error);
        FakeHttpTransport http;
        http.handler = [&](const HttpRequest &) {
            HttpResponse r;
            r.error = error;
            r.errorString = QStringLiteral("boom");
            return r;
        };
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        const auto r = wait(store.request(QStringLiteral("/v1/clipboard")));
        QVERIFY(r);
        QCOMPARE(r->transportError, error);
        QCOMPARE(r->transportErrorString, QStringLiteral("boom"));
        // A transport failure leaves authError empty. Callers tell the two kinds apart by which
        // field is set, so one result must not carry both.
        QVERIFY(!r->authError);
        QVERIFY(!r->succeeded());
    }

    // The mirroring cancels its older task: the result is the transport's cancellation.
    void abortEndsWithCancellation()
    {
        FakeHttpTransport http; // no handler: the call stays pending
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        // A QPointer turns null when the request deletes itself, which is what the last check of
        // this test waits for.
        QPointer<AuthRequest> request = store.request(QStringLiteral("/v1/clipboard"));
        QObject context;
        std::optional<AuthResult> result;
        request->then(&context, [&](const AuthResult &r) { result = r; });
        request->abort();
        QVERIFY(!result); // never from inside abort()
        QTRY_VERIFY(result);
        QVERIFY(result->isCancelled());
        QTRY_VERIFY(!request); // deletes itself after finishing
    }

    void abortAgainstRealServer()
    {
        QTcpServer silent; // accepts and never answers
        // The system completes the connection for a listening socket even though no code here
        // takes it, so the request is really under way and waiting when it is aborted.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QtHttpTransport http;
        FakeKeychain keychain;
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
        AuthRequest *request = store.request(QStringLiteral("/v1/clipboard"), "PUT", QByteArray("{}"), QStringLiteral("t"));
        // The request is the timer's context, so if it ended and was deleted within the 50 ms the
        // timer would not call abort() on a dead pointer.
        QTimer::singleShot(50, request, [request] { request->abort(); });
        const auto r = wait(request);
        QVERIFY(r);
        QCOMPARE(r->transportError, HttpResponse::Error::Cancelled);
    }

    // A receiver that is gone gets nothing.
    void destroyedReceiverGetsNothing()
    {
        FakeHttpTransport http;
        FakeKeychain keychain;
        AuthStore store(http, keychain, base);
        AuthRequest *request = store.request(QStringLiteral("/v1/clipboard"));
        // Lives outside the inner block, so a callback that wrongly ran after the receiver's end
        // would still write to a living variable and be noticed.
        bool called = false;
        {
            QObject receiver;
            request->then(&receiver, [&](const AuthResult &) { called = true; });
        }
        bool other = false;
        QObject alive;
        // A second receiver on the same request proves that the result was delivered. Without it,
        // called could be false merely because nothing had arrived yet.
        request->then(&alive, [&](const AuthResult &) { other = true; });
        http.calls.first()->respond(FakeHttpTransport::answer(200, "{}"));
        QTRY_VERIFY(other);
        QVERIFY(!called);
    }

    // The token never follows a redirect to another origin.
    void noCrossOriginRedirect()
    {
        // Comes first because its port goes into the reply of the other server. It would answer
        // 200, so a followed redirect would turn the result into a success.
        CannedServer target("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        const QByteArray location = "http://127.0.0.1:" + QByteArray::number(target.port()) + "/v1/auth/me";
        CannedServer origin("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QtHttpTransport http;
        FakeKeychain keychain;
        AuthStore store(http, keychain, QUrl(QStringLiteral("http://localhost:%1").arg(origin.port())));
        const auto r = wait(store.request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, QStringLiteral("secret-token")));
        QVERIFY(r);
        QVERIFY(!r->succeeded());
        QCOMPARE(origin.requests, 1);
        // Shows that the token was on the first request. Otherwise the untouched target below
        // would say nothing about where the token goes.
        QVERIFY(origin.received().contains("Bearer secret-token"));
        QCOMPARE(target.requests, 0);
    }
};

QTEST_GUILESS_MAIN(TestAuthRequest)
#include "tst_account_request.moc"
