/*
 * Drives the development cloud service with real HTTP requests and compares status codes, JSON
 * bodies and stored state with fixed expectations. Before each test function and data row, init()
 * builds a fresh LocalCloud, whose server and data folder the test uses, and cleanup() destroys
 * it. Most tests go through call() or post(), which block until the reply is in and reduce it to
 * an Answer; the body limit tests write raw bytes to a socket, and the last test starts the
 * service as a separate process. Tests that need a signed-in user begin with registerAccount() and
 * hand its token back to call().
 */
#include "ClipboardItem.h"
#include "CloudTestSupport.h"
#include "QtHttpTransport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The request bodies written as raw JSON in the data tables repeat these digits, so a change here
// has to be made there as well.
const QString phone = QStringLiteral("13800138000");

// The parts of a reply the tests compare. A body that is not a JSON object becomes an empty object
// and error() then gives an empty string, which is why rows that expect no error can compare with
// "".
struct Answer
{
    // Zero stands for no HTTP answer at all; the row "uploads left unanswered" expects it.
    int status = 0;
    QJsonObject body;
    QString error() const { return body.value(QStringLiteral("error")).toString(); }
};

} // namespace

// The local development cloud service over real HTTP.
class TestDevCloud : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalCloud> cloud;
    // Reused across the servers that init() creates. call() asks the current cloud for its address
    // on each request, so it also reaches a server restarted in the middle of a test.
    QtHttpTransport http;

    // Sends one request and blocks for at most 20 seconds. The wait runs an event loop, so sockets
    // and timers of this thread keep working meanwhile.
    Answer call(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &token = {},
                int totalTimeoutMs = 0)
    {
        HttpRequest req;
        req.url = QUrl(cloud->url().toString() + path);
        req.method = method;
        // The default argument is a null array, so a plain GET gets no body assigned. An empty but
        // non-null array would still be assigned.
        if (!body.isNull())
            req.body = body;
        // An empty token means no Authorization header at all, rather than a header with a blank
        // token. The "no token" rows of unauthorized_data() depend on this.
        if (!token.isEmpty())
            req.headers.append({QByteArray("Authorization"), "Bearer " + token.toUtf8()});
        // Most callers leave this at 0. clipboardPutIsValidated() passes 1500, so that a request
        // the service never answers ends long before the 20 second wait below.
        req.totalTimeoutMs = totalTimeoutMs;
        std::unique_ptr<HttpCall> c(http.send(req));
        // The spy only counts signals emitted after it is connected, so it has to exist before the
        // event loop runs again.
        QSignalSpy done(c.get(), &HttpCall::finished);
        done.wait(20000);
        // Read while the unique_ptr still owns the call, which is deleted on return.
        return {c->response().status, QJsonDocument::fromJson(c->response().body).object()};
    }
    // Passes no token, so it suits the endpoints that are used before sign-in.
    Answer post(const QString &path, const QJsonObject &body) { return call("POST", path, QJsonDocument(body).toJson()); }

    // Registers `phone` with password "secret1" through the endpoints.
    QString registerAccount()
    {
        // The code has to be requested first, because the next call dereferences lastSmsCode(). On
        // failure the empty token is caught by the QVERIFY in the calling test.
        if (post(QStringLiteral("/v1/auth/register/send-code"), {{"phone", phone}}).status != 200)
            return {};
        const Answer a = post(QStringLiteral("/v1/auth/register"),
                              {{"phone", phone}, {"smsCode", *cloud->server->lastSmsCode(phone)},
                               {"password", "secret1"}, {"confirmation", "secret1"}, {"email", "Me@Example.com"}});
        return a.body.value(QStringLiteral("token")).toString();
    }

private Q_SLOTS:
    void init()
    {
        cloud = std::make_unique<LocalCloud>();
        // Port 0 would mean that nothing is listening. A failure in init() makes QtTest skip the
        // test function, so no test runs against a dead server.
        QVERIFY(cloud->server->port() != 0);
    }
    void cleanup() { cloud.reset(); }

    // Registration and login each open a session of their own. The test needs both tokens, since
    // the last lines show that logging out with one leaves the other usable.
    void registerLoginAndMe()
    {
        const QString registered = registerAccount();
        QVERIFY(!registered.isEmpty());
        const Answer login = post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"password", "secret1"}});
        QCOMPARE(login.status, 200);
        const QString token = login.body.value(QStringLiteral("token")).toString();
        QVERIFY(token.size() >= 40);
        QVERIFY(token != registered);
        const QJsonObject user = login.body.value(QStringLiteral("user")).toObject();
        QCOMPARE(user.value(QStringLiteral("phone")).toString(), phone);
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.com"));
        // Only upper-case hexadecimal passes, 32 digits and 4 hyphens making up the 36 characters.
        // An id with "a" to "f" in lower case fails here.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(user.value(QStringLiteral("id")).toString()).hasMatch());
        QVERIFY(user.value(QStringLiteral("createdAt")).isDouble());

        const Answer me = call("GET", QStringLiteral("/v1/auth/me"), {}, token);
        QCOMPARE(me.status, 200);
        // The whole object is compared, so a user field added to the login reply must also appear
        // in the reply of /me.
        QCOMPARE(me.body.value(QStringLiteral("user")).toObject(), user);

        QCOMPARE(call("POST", QStringLiteral("/v1/auth/logout"), {}, token).status, 200);
        QCOMPARE(call("GET", QStringLiteral("/v1/auth/me"), {}, token).status, 401);
        QCOMPARE(call("GET", QStringLiteral("/v1/auth/me"), {}, registered).status, 200); // other sessions live on
    }

    // Each row runs on a server where 13800138000 is registered with "secret1" and no SMS code was
    // ever issued. Rows that need a free number therefore use one starting with 137 or 139.
    void errors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Complete and well formed, but its code was never issued. Expecting 409 rather than
        // "sms_code_invalid" pins the order of checks: a taken number is reported before the code
        // is looked at.
        const QByteArray reg = R"({"phone":"13800138000","smsCode":"123456","password":"secret1","confirmation":"secret1"})";
        QTest::newRow("bad JSON") << "/v1/auth/login" << QByteArray("{phone") << 400 << "invalid_request";
        QTest::newRow("login without password or code") << "/v1/auth/login" << QByteArray(R"({"phone":"13800138000"})") << 400 << "invalid_request";
        QTest::newRow("login, wrong password") << "/v1/auth/login" << QByteArray(R"({"phone":"13800138000","password":"nope!!"})") << 401 << "invalid_credentials";
        // Same status and error as for a wrong password, so the reply does not tell whether a
        // number is registered.
        QTest::newRow("login, unknown phone") << "/v1/auth/login" << QByteArray(R"({"phone":"13900139000","password":"secret1"})") << 401 << "invalid_credentials";
        QTest::newRow("login, no code issued") << "/v1/auth/login" << QByteArray(R"({"phone":"13800138000","smsCode":"123456"})") << 400 << "sms_code_invalid";
        // The form of the number is checked before the credentials; otherwise this row would give
        // 401.
        QTest::newRow("login, bad phone") << "/v1/auth/login" << QByteArray(R"({"phone":"12345","password":"x"})") << 400 << "invalid_phone";
        QTest::newRow("code, bad phone") << "/v1/auth/register/send-code" << QByteArray(R"({"phone":"+8613800138000"})") << 400 << "invalid_phone";
        QTest::newRow("code, registered phone") << "/v1/auth/register/send-code" << QByteArray(R"({"phone":"13800138000"})") << 409 << "phone_already_registered";
        // The code 123456 is not valid here either, so this row and the next show that the
        // password fields are judged before the SMS code.
        QTest::newRow("register, mismatch") << "/v1/auth/register" << QByteArray(R"({"phone":"13700137000","smsCode":"123456","password":"secret1","confirmation":"secret2"})") << 400 << "password_mismatch";
        QTest::newRow("register, short password") << "/v1/auth/register" << QByteArray(R"({"phone":"13700137000","smsCode":"123456","password":"abc","confirmation":"abc"})") << 400 << "invalid_registration";
        QTest::newRow("register, field missing") << "/v1/auth/register" << QByteArray(R"({"phone":"13700137000","password":"secret1"})") << 400 << "invalid_registration";
        QTest::newRow("register, taken phone") << "/v1/auth/register" << reg << 409 << "phone_already_registered";
        QTest::newRow("register, no code issued") << "/v1/auth/register" << QByteArray(R"({"phone":"13700137000","smsCode":"123456","password":"secret1","confirmation":"secret1"})") << 400 << "sms_code_invalid";
        QTest::newRow("unknown path") << "/v1/nothing" << QByteArray("{}") << 404 << "not_found";
    }
    void errors()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Adding the account directly, without asking for a code, keeps the "no code issued" rows
        // true.
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        const Answer a = call("POST", path, body);
        QCOMPARE(a.status, status);
        QCOMPARE(a.error(), code);
    }

    // The steps build on one another: the code issued first must survive the refused second
    // request, is then spent by a login, and only after that is the expiry tried with a new code.
    void smsCodes()
    {
        QVERIFY(cloud->server->addAccount(phone, QStringLiteral("secret1")));
        QSignalSpy issued(cloud->server.get(), &DevCloudServer::smsCodeIssued);
        QCOMPARE(post(QStringLiteral("/v1/auth/login/send-code"), {{"phone", phone}}).status, 200);
        QCOMPARE(issued.count(), 1);
        const QString code = *cloud->server->lastSmsCode(phone);
        // The second argument of the signal carries the code.
        QCOMPARE(issued.first().value(1).toString(), code);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch());

        // Cool-down between two codes for one number.
        cloud->server->setSmsCooldownSeconds(60);
        // The cool-down was raised only after the first code went out and still blocks this
        // request, so the setting in force when a new code is asked for is the one that counts.
        const Answer again = post(QStringLiteral("/v1/auth/login/send-code"), {{"phone", phone}});
        QCOMPARE(again.status, 429);
        QCOMPARE(again.error(), QStringLiteral("sms_cooldown"));

        // Codes are single-use.
        QCOMPARE(post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"smsCode", code}}).status, 200);
        // The very same request succeeded on the line above; using the code once has invalidated
        // it.
        QCOMPARE(post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"smsCode", code}}).error(), QStringLiteral("sms_code_invalid"));

        // Expired codes.
        cloud->server->setSmsCooldownSeconds(0);
        // Set before the next code is requested. The cool-down is back at 0 as well, or that
        // request would be answered with 429 instead of a code.
        cloud->server->setSmsCodeLifetimeSeconds(0);
        QCOMPARE(post(QStringLiteral("/v1/auth/login/send-code"), {{"phone", phone}}).status, 200);
        // With a lifetime of 0 the code expires at the moment it is issued; the few milliseconds
        // make sure the clock has moved past that moment before the login arrives.
        QTest::qWait(5);
        const Answer expired = post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"smsCode", *cloud->server->lastSmsCode(phone)}});
        QCOMPARE(expired.error(), QStringLiteral("sms_code_expired"));
    }

    // One list is followed through upload, download, a refused upload and a restart. It must come
    // back equal to `items` each time, so nothing may be reordered, dropped or added.
    void clipboardRoundTripAndRestart()
    {
        const QString token = registerAccount();
        QVERIFY(!token.isEmpty());
        const Answer empty = call("GET", QStringLiteral("/v1/clipboard"), {}, token);
        QCOMPARE(empty.status, 200);
        // A new account answers with an empty array, not with a missing key.
        QCOMPARE(empty.body, (QJsonObject{{"items", QJsonArray()}}));

        // The two entries cover non-ASCII text, a URL with HTML beside it, and optional values
        // left unset.
        const QJsonArray items = ClipboardItem::listToJson(
            {ClipboardItem(ClipKind::text, QStringLiteral("你好"), QStringLiteral("你好"), std::nullopt, std::nullopt,
                           std::nullopt, {}, QStringLiteral("编辑器")),
             ClipboardItem(ClipKind::url, QStringLiteral("https://example.com"), QStringLiteral("https://example.com"),
                           std::nullopt, QStringLiteral("<a>x</a>"), std::nullopt, {}, QStringLiteral("浏览器"))});
        QCOMPARE(call("PUT", QStringLiteral("/v1/clipboard"), QJsonDocument(QJsonObject{{"items", items}}).toJson(), token).status, 200);
        QCOMPARE(call("GET", QStringLiteral("/v1/clipboard"), {}, token).body.value(QStringLiteral("items")).toArray(), items);
        // Looks at the same list from inside the process, found by phone number instead of by
        // token.
        QCOMPARE(cloud->server->clipboardItems(phone), items);

        // A body without an "items" array is refused and changes nothing.
        const Answer bad = call("PUT", QStringLiteral("/v1/clipboard"), R"({"items":{}})", token);
        // Here "items" is an object. That counts as a malformed request; entries of a wrong shape
        // inside a real array give "invalid_items" instead.
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.error(), QStringLiteral("invalid_request"));

        // Everything survives a restart on the same data folder; no secret is stored in the clear.
        cloud->server.reset();
        // The server is gone by now, so it cannot write while the file is read. Only the server is
        // reset, not `cloud`, because `cloud` holds the folder.
        QFile file(cloud->dir.filePath(QStringLiteral("devcloud.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains("secret1"));
        QVERIFY(!stored.contains(token.toUtf8()));
        // Masks out everything but the read bits of group and others, and expects nothing to
        // remain: mode 0600 passes, 0644 does not.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        file.close();
        QVERIFY(cloud->start());
        // The token from before the restart still works, although the file does not contain it as
        // text.
        QCOMPARE(call("GET", QStringLiteral("/v1/clipboard"), {}, token).body.value(QStringLiteral("items")).toArray(), items);
        QCOMPARE(post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"password", "secret1"}}).status, 200);
    }

    // Only a list the application can read back as its history is stored,
    // and none while the service plays one that takes no uploads.
    void clipboardPutIsValidated_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // The enum travels through the table as an int, which needs no meta-type declaration, and
        // is turned back in the test.
        QTest::addColumn<int>("fault");
        const int none = int(DevCloudServer::UploadFault::None);
        // The pattern for the rows below. Nearly all of them change one thing in it, so a refusal
        // can be traced to that one change.
        const QJsonObject valid = ClipboardItem::listToJson({ClipboardItem(ClipKind::text, "b", "b", std::nullopt, std::nullopt,
                                                                           std::nullopt, {}, "x")})
                                      .first()
                                      .toObject();
        QJsonObject noTitle = valid;
        noTitle.remove("title");
        QJsonObject badKind = valid;
        badKind.insert("kind", "video");
        const auto body = [](const QJsonArray &items) {
            return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("numbers, text and null") << QByteArray(R"({"items":[1,"x",null]})") << 400 << "invalid_items" << none;
        // The first entry is fine and the second is not: one bad entry refuses the whole list, and
        // the test then checks that the good one was not stored either.
        QTest::newRow("an entry without title") << body({valid, noTitle}) << 400 << "invalid_items" << none;
        QTest::newRow("an unknown kind") << body({badKind}) << 400 << "invalid_items" << none;
        // Text that cannot be parsed is an "invalid_request"; "invalid_items" is kept for a
        // readable list with wrong entries.
        QTest::newRow("not JSON") << QByteArray("items") << 400 << "invalid_request" << none;
        // Read as the interface writes an entry, not through the application's reader.
        const auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject entry = valid;
            // Undefined marks a key to leave out, whereas Null is written as a JSON null. "text
            // left out" and "HTML written as null" rest on this difference.
            if (value.isUndefined())
                entry.remove(QLatin1String(key));
            else
                entry.insert(QLatin1String(key), value);
            return body({entry});
        };
        // The present time in Unix seconds. The service must refuse it, in seconds as in
        // milliseconds, while 0 is accepted further down: the field counts from a reference date
        // other than 1970.
        const double unixNow = double(QDateTime::currentSecsSinceEpoch());
        // The same id that passes in the valid row, changed only in case.
        QTest::newRow("UUID in lower case") << with("id", valid.value("id").toString().toLower()) << 400 << "invalid_items" << none;
        QTest::newRow("UUID in braces") << with("id", QString("{" + valid.value("id").toString() + "}")) << 400 << "invalid_items" << none;
        QTest::newRow("date counted from 1970") << with("createdAt", unixNow) << 400 << "invalid_items" << none;
        QTest::newRow("date in milliseconds") << with("createdAt", unixNow * 1000) << 400 << "invalid_items" << none;
        QTest::newRow("date as text") << with("createdAt", "2024-05-01T10:00:00Z") << 400 << "invalid_items" << none;
        // JSON types are not converted: 1 does not pass for true.
        QTest::newRow("favourite as a number") << with("favorite", 1) << 400 << "invalid_items" << none;
        QTest::newRow("text left out") << with("text", QJsonValue::Undefined) << 400 << "invalid_items" << none;
        // The valid entry has no HTML and is accepted, so a missing value is expressed by leaving
        // out the key, never by null.
        QTest::newRow("HTML written as null") << with("html", QJsonValue::Null) << 400 << "invalid_items" << none;
        QTest::newRow("a file path as a number") << with("fileURLs", QJsonArray{1}) << 400 << "invalid_items" << none;
        QTest::newRow("the reference date itself") << with("createdAt", 0) << 200 << "" << none;
        QTest::newRow("HTML given") << with("html", "<b>b</b>") << 200 << "" << none;
        QTest::newRow("a valid list") << body({valid}) << 200 << "" << none;
        // An empty list is a normal upload; it replaces the entry stored beforehand and so clears
        // the history.
        QTest::newRow("an empty list") << body({}) << 200 << "" << none;
        // The body is valid in both fault rows, so only the fault can cause the outcome.
        QTest::newRow("uploads failing") << body({valid}) << 500 << "server_error"
                                         << int(DevCloudServer::UploadFault::ServerError);
        QTest::newRow("uploads left unanswered") << body({valid}) << 0 << "" << int(DevCloudServer::UploadFault::NoAnswer);
    }
    // Stores a known list first, then uploads the row's body. `before` differs from the uploaded
    // entries, so the download at the end tells an accepted upload from one that left the list
    // alone.
    void clipboardPutIsValidated()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, fault);
        const QString token = registerAccount();
        QVERIFY(!token.isEmpty());
        const QJsonArray before = ClipboardItem::listToJson({ClipboardItem(ClipKind::text, "a", "a", std::nullopt,
                                                                           std::nullopt, std::nullopt, {}, "x")});
        // Goes straight to the server, bypassing the upload path, and comes before the fault is
        // switched on.
        QVERIFY(cloud->server->setClipboardItems(phone, before));
        cloud->server->setUploadFault(DevCloudServer::UploadFault(fault));
        const Answer a = call("PUT", QStringLiteral("/v1/clipboard"), body, token, 1500);
        QCOMPARE(a.status, status);
        QCOMPARE(a.error(), error);
        // The fault is still active here, yet the download has to work: it concerns uploads only.
        const QJsonArray stored = call("GET", QStringLiteral("/v1/clipboard"), {}, token).body.value("items").toArray();
        // After a 200 the stored list equals the uploaded one exactly, which shows that an upload
        // replaces the list and does not merge with it.
        if (status == 200)
            QCOMPARE(stored, QJsonDocument::fromJson(body).object().value("items").toArray());
        else
            QCOMPARE(stored, before);
    }

    // A body above the path's bound is turned away from its headers alone,
    // before the service holds any of it.
    void bodyLimits_data()
    {
        // `head` is sent byte for byte, followed by `bodyToSend` spaces. Where that count is 0,
        // the service has to answer without having received any body.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodyToSend");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Hides the member function post() inside this function. The length it announces is
        // independent of what is really sent.
        const auto post = [](const char *path, qint64 length) -> QByteArray {
            return "POST " + QByteArray(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
        };
        const qint64 mib = 1024 * 1024;
        // One byte over the bound: 1048577 is refused, while the row with exactly 1048576 is read.
        QTest::newRow("sign-in above 1 MiB") << post("/v1/auth/login", mib + 1) << qint64(0) << 413 << "payload_too_large";
        QTest::newRow("sign-in of 500 MB") << post("/v1/auth/login", 500 * 1000 * 1000) << qint64(0) << 413 << "payload_too_large";
        // This path has a larger bound of its own. The token is unknown to the service, so
        // expecting 413 instead of 401 shows that the size is judged before the session.
        QTest::newRow("history above 64 MiB")
            << QByteArray("PUT /v1/clipboard HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer t\r\nContent-Length: "
                          + QByteArray::number(64 * mib + 1) + "\r\n\r\n")
            << qint64(0) << 413 << "payload_too_large";
        // A body of nothing but spaces is not JSON. The 400 therefore proves that the full MiB was
        // accepted and handed to the parser.
        QTest::newRow("sign-in of exactly 1 MiB is read") << post("/v1/auth/login", mib) << mib << 400 << "invalid_request";
        // A chunked request announces no length, so there is nothing to hold against the bound in
        // advance.
        QTest::newRow("chunked body")
            << QByteArray("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") << qint64(0)
            << 411 << "length_required";
        // 71680 filler bytes and no closing blank line. The service has to give up on the amount
        // of header data, as the end of the headers never comes.
        QTest::newRow("endless header")
            << QByteArray("GET /v1/auth/me HTTP/1.1\r\nX-Filler: " + QByteArray(70 * 1024, 'a')) << qint64(0) << 431
            << "headers_too_large";
    }
    void bodyLimits()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodyToSend);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, cloud->server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(head);
        // For a count of 0 this is an empty array and sends nothing.
        socket.write(QByteArray(bodyToSend, ' '));
        QByteArray answer;
        // The macro evaluates its condition repeatedly, and readAll() returns only what is new, so
        // the pieces have to be collected with +=. The answer counts as complete once a "{"
        // follows the blank line and the last byte is "}".
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n{") && answer.endsWith("}"), 20000);
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(status))), answer.left(80).constData());
        // The 4 skips the two line breaks that separate the headers from the body.
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(body.value("error").toString(), error);
        // The service goes on serving.
        QCOMPARE(call("GET", QStringLiteral("/v1/auth/me")).status, 401);
    }

    // Requests of one kept-alive connection are each measured on their own.
    void bodyLimitsOnAKeptConnection()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, cloud->server->port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray small = "{}";
        // The announced length of 2 must match `small`; otherwise the next request on this
        // connection would be read from the wrong position.
        const QByteArray one = "POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n" + small;
        QByteArray answer;
        for (int i = 1; i <= 2; ++i) {
            // The first 20 bytes are "POST /v1/auth/login " with the space after the path, so the
            // cut falls inside the request line.
            socket.write(one.left(20)); // headers split across arrivals
            QTest::qWait(20);
            socket.write(one.mid(20));
            // "{}" names no phone number and is refused. `answer` keeps growing over both rounds,
            // so the count has to be 1 after the first and 2 after the second.
            QTRY_COMPARE_WITH_TIMEOUT((answer += socket.readAll()).count("invalid_request"), i, 20000);
        }
        // 2000000 is above the 1048576 allowed for this path. No body follows, so the refusal has
        // to come from the headers, even after two small requests on the same connection.
        socket.write("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("payload_too_large"), 20000);
        // The totals make sure that no request was answered twice.
        QCOMPARE(answer.count("HTTP/1.1 400"), 2);
        QCOMPARE(answer.count("HTTP/1.1 413"), 1);
    }

    void unauthorized_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::newRow("GET clipboard, no token") << QByteArray("GET") << "/v1/clipboard" << "";
        QTest::newRow("PUT clipboard, unknown token") << QByteArray("PUT") << "/v1/clipboard" << "nope";
        QTest::newRow("me, unknown token") << QByteArray("GET") << "/v1/auth/me" << "nope";
        QTest::newRow("logout, no token") << QByteArray("POST") << "/v1/auth/logout" << "";
    }
    void unauthorized()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        // The body is an acceptable upload, so the PUT row can fail only because of its token.
        const Answer a = call(method, path, R"({"items":[]})", token);
        QCOMPARE(a.status, 401);
        // Compares the whole body: the reply may carry nothing besides the error.
        QCOMPARE(a.body, (QJsonObject{{"error", "unauthorized"}}));
    }

    // Recorded requests hold passwords: the recording can be turned off.
    void requestRecording()
    {
        const QByteArray body = R"({"phone":"13800138000","password":"secret1"})";
        // No account exists in this test, so the login fails; the request is recorded all the
        // same.
        call("POST", QStringLiteral("/v1/auth/login"), body);
        QCOMPARE(cloud->server->receivedRequests().size(), 1);
        QCOMPARE(cloud->server->receivedRequests().first().body, body);

        cloud->server->setRecordRequests(false);
        // Switching the recording off also drops what was recorded before.
        QVERIFY(cloud->server->receivedRequests().isEmpty());
        QCOMPARE(call("POST", QStringLiteral("/v1/auth/login"), body).error(), QStringLiteral("invalid_credentials"));
        QVERIFY(cloud->server->receivedRequests().isEmpty());

        cloud->server->setRecordRequests(true);
        call("GET", QStringLiteral("/v1/auth/me"));
        // Counts only the request made since switching back on; the login sent in between is not
        // added later.
        QCOMPARE(cloud->server->receivedRequests().size(), 1);
    }

    // A data file of any other shape than the service writes is reported
    // and left alone: loading part of it would lose the rest at the next save.
    void dataFileShapes_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("loads");
        // Gives an account that loads. The default id is the same for each call, which the
        // "duplicate id" row makes use of, so rows with two valid accounts must pass a second id.
        const auto account = [](const QString &phone, const QString &id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")) {
            return QJsonObject{
                {"id", id}, {"phone", phone}, {"email", "me@example.com"}, {"createdAt", 12.5},
                {"password", QJsonObject{{"salt", "c2JsnDOngXMyZKg1d5YikY=="}, {"iterations", 1000}, {"hash", "aGFzaA=="}}},
                {"clipboard", QJsonArray{QJsonObject{{"kind", "text"}}}},
            };
        };
        // Without a second argument the file gets an empty session table; Undefined leaves the key
        // out altogether.
        const auto file = [](const QJsonValue &accounts, const QJsonValue &sessions = QJsonObject()) {
            QJsonObject root{{"accounts", accounts}};
            if (!sessions.isUndefined())
                root.insert(QStringLiteral("sessions"), sessions);
            return QJsonDocument(root).toJson();
        };
        const auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject a = account(phone);
            if (value.isUndefined())
                a.remove(QLatin1String(key));
            else
                a.insert(QLatin1String(key), value);
            return file(QJsonArray{a});
        };
        const auto withPassword = [&](const char *key, const QJsonValue &value) {
            QJsonObject a = account(phone);
            // toObject() returns a copy, so the changed object has to be put back into the account
            // below.
            QJsonObject pw = a.value(QStringLiteral("password")).toObject();
            pw.insert(QLatin1String(key), value);
            a.insert(QStringLiteral("password"), pw);
            return file(QJsonArray{a});
        };
        // The session key has 64 hexadecimal characters and its value is the id of the first
        // account.
        QTest::newRow("as the service writes it") << file(QJsonArray{account(phone), account(QStringLiteral("13900139000"), QStringLiteral("7F9619FF-8B86-D011-B42D-00C04FC964FF"))},
                                                          QJsonObject{{QString(64, u'a'), "6F9619FF-8B86-D011-B42D-00C04FC964FF"}}) << true;
        QTest::newRow("cut short") << QByteArray("{\"accounts\": [") << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        QTest::newRow("accounts an object") << file(QJsonObject{{"a", account(phone)}}) << false;
        QTest::newRow("accounts missing") << QByteArray(R"({"sessions":{}})") << false;
        QTest::newRow("sessions an array") << file(QJsonArray{account(phone)}, QJsonArray()) << false;
        QTest::newRow("sessions missing") << file(QJsonArray{account(phone)}, QJsonValue::Undefined) << false;
        QTest::newRow("account a text") << file(QJsonArray{"13800138000"}) << false;
        QTest::newRow("id not a UUID") << with("id", "6F9619FF") << false;
        QTest::newRow("id a number") << with("id", 7) << false;
        QTest::newRow("phone a number") << with("phone", 13800138000.0) << false;
        QTest::newRow("email a number") << with("email", 1) << false;
        // Null is refused although the address is optional: handWrittenDataFile() loads an account
        // that has no such key.
        QTest::newRow("email null") << with("email", QJsonValue::Null) << false;
        QTest::newRow("createdAt a text") << with("createdAt", "12.5") << false;
        QTest::newRow("createdAt missing") << with("createdAt", QJsonValue::Undefined) << false;
        QTest::newRow("clipboard an object") << with("clipboard", QJsonObject{{"items", QJsonArray()}}) << false;
        QTest::newRow("clipboard missing") << with("clipboard", QJsonValue::Undefined) << false;
        QTest::newRow("password a text") << with("password", "secret1") << false;
        QTest::newRow("iterations a text") << withPassword("iterations", "1000") << false;
        // A JSON number, but not a whole one.
        QTest::newRow("iterations a fraction") << withPassword("iterations", 1000.5) << false;
        QTest::newRow("salt not base64") << withPassword("salt", "***") << false;
        QTest::newRow("hash a number") << withPassword("hash", 5) << false;
        // Only the phone repeats here, and only the id in the next row, so each row tests one of
        // the two uniqueness rules.
        QTest::newRow("duplicate phone") << file(QJsonArray{account(phone), account(phone, QStringLiteral("7F9619FF-8B86-D011-B42D-00C04FC964FF"))}) << false;
        QTest::newRow("duplicate id") << file(QJsonArray{account(phone), account(QStringLiteral("13900139000"))}) << false;
        QTest::newRow("session value a number") << file(QJsonArray{account(phone)}, QJsonObject{{QString(64, u'a'), 1}}) << false;
        QTest::newRow("session key not a digest") << file(QJsonArray{account(phone)}, QJsonObject{{"tök", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}}) << false;
    }
    void dataFileShapes()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, loads);
        // The running server must be gone before the file is replaced, so that it cannot write
        // over the contents under test.
        cloud->server.reset();
        const QString path = cloud->dir.filePath(QStringLiteral("devcloud.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // A server of its own, because listen() is expected to fail in most rows and its error
        // text is examined afterwards.
        DevCloudServer server(cloud->dir.path());
        QCOMPARE(server.listen(), loads);
        if (loads) {
            // This entry has no title and would be refused as an upload; loading the file takes it
            // as it stands.
            QCOMPARE(server.clipboardItems(phone), (QJsonArray{QJsonObject{{"kind", "text"}}}));
            return;
        }
        QVERIFY(server.errorString().contains(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the same, so a failed start has not rewritten the file.
        QCOMPARE(file.readAll(), contents);
    }

    // A file as the service writes it loads whole, also written by hand with
    // lower-case ids and without the optional e-mail.
    void handWrittenDataFile()
    {
        cloud->server.reset();
        QFile file(cloud->dir.filePath(QStringLiteral("devcloud.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray salt = QByteArray("0123456789abcdef").toBase64();
        // The digest is taken over the raw 16 salt bytes, not their base64 form, with the same
        // 1000 iterations that the file states. The login below succeeds only if the service
        // derives the same 32 bytes.
        const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "secret1", "0123456789abcdef", 1000, 32).toBase64();
        file.write(R"({"accounts":[{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","phone":"13800138000","createdAt":3,)"
                   R"("password":{"salt":")" + salt + R"(","iterations":1000,"hash":")" + hash + R"("},"clipboard":[{"k":1}]}],"sessions":{}})");
        file.close();
        QVERIFY(cloud->start());
        const Answer login = post(QStringLiteral("/v1/auth/login"), {{"phone", phone}, {"password", "secret1"}});
        QCOMPARE(login.status, 200);
        // The id written in lower case comes back in upper case, and the missing e-mail stays a
        // missing key instead of turning into an empty text.
        QCOMPARE(login.body.value(QStringLiteral("user")).toObject(),
                 (QJsonObject{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"phone", phone}, {"createdAt", 3}}));
        QCOMPARE(cloud->server->clipboardItems(phone), (QJsonArray{QJsonObject{{"k", 1}}}));
    }

    // The program: port on the first line, each SMS code on its own line.
    void program()
    {
        QProcess p;
        // Port 0 lets the system choose a free port, which is why the program's first line has to
        // be read. The subfolder keeps its data apart from the server that init() started in the
        // same folder.
        p.start(QStringLiteral(MIRELO_DEVCLOUD_BINARY),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), cloud->dir.filePath(QStringLiteral("p"))});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 20000);
        bool ok = false;
        // readLine() takes the first line only and leaves later output in the buffer for the
        // search below.
        const int port = p.readLine().trimmed().toInt(&ok);
        QVERIFY(ok && port > 0);

        // Built by hand, because call() would address the server inside this process.
        HttpRequest req;
        req.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/auth/register/send-code").arg(port));
        req.method = "POST";
        req.body = QByteArray(R"({"phone":"13800138000"})");
        std::unique_ptr<HttpCall> c(http.send(req));
        QSignalSpy done(c.get(), &HttpCall::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(c->response().status, 200);

        QByteArray out;
        // The output may arrive in pieces, so it is collected until the expected text has
        // appeared.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("SMS code for 13800138000: "), 20000);
        QVERIFY(QRegularExpression(QStringLiteral("SMS code for 13800138000: [0-9]{6}\\n")).match(QString::fromUtf8(out)).hasMatch());
        p.kill();
        // kill() only asks for the end; waiting here keeps the QProcess from being destroyed while
        // its program still runs.
        p.waitForFinished();
    }
};

// Provides a main() without a GUI application, so no display is needed. The .moc include after it
// is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDevCloud)
#include "tst_devcloud.moc"
