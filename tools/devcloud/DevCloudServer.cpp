/*
 * Serves a small JSON API for accounts and one clipboard list per account, on the loopback
 * address. Each request goes from the front end to handle(), which records it, picks an endpoint
 * by exact path and method, and gets back a Reply for the front end to write. Account data lives
 * in DevCloudAccounts and is saved to disk after each change, while SMS codes stay in m_codes, in
 * memory, and end with the object. listen() has to succeed before requests can arrive: it loads
 * the accounts, then opens the port. In-process callers reach the same state through the other
 * public methods, without HTTP.
 */
#include "DevCloudServer.h"

#include "DevCloudAccounts.h"
#include "DevCloudTcpServer.h"
#include "DevCloudHistoryCheck.h"
#include "UnicodeText.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <cstdio>

// Hands every request to the server and writes its reply.
class DevCloudHttpFrontend : public QAbstractHttpServer
{
public:
    explicit DevCloudHttpFrontend(DevCloudServer *owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const DevCloudServer::Reply reply = m_owner->handle(request);
        // True means the request is dealt with, even when nothing is written; false would pass it
        // on to missingHandler().
        if (!reply.answered)
            return true;
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(reply.body, QByteArrayLiteral("application/json"),
                        QHttpServerResponder::StatusCode(reply.status));
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    DevCloudServer *m_owner;
};

namespace {

// These double as the first half of each m_codes key, so a code issued for one purpose is not
// found when the other is checked.
const QString registerPurpose = QStringLiteral("register");
const QString loginPurpose = QStringLiteral("login");

bool isPhone(const QString &phone)
{
    // Eleven ASCII digits: a 1, then 3 to 9, then nine more. \z, unlike $, does not accept a
    // trailing line break.
    static const QRegularExpression re(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return re.match(phone).hasMatch();
}

bool isEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re.match(email).hasMatch();
}

// Codes may be typed with any decimal digits (full-width ones too).
QString asciiDigits(const QString &code)
{
    // A full-width 3 (U+FF13) becomes an ASCII 3; a character that is not a digit is kept, so it
    // still makes the comparison in checkCode() fail.
    QString out;
    for (const QChar c : code)
        out.append(c.isDigit() ? QChar(u'0' + c.digitValue()) : c);
    return out;
}

std::optional<QJsonObject> bodyObject(const QByteArray &body)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A text field of the body; nullopt when absent, null or not a text.
std::optional<QString> text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace

QByteArray DevCloudServer::ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

DevCloudServer::DevCloudServer(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_accounts(std::make_unique<DevCloudAccounts>(dataDir))
{
    m_clock.start();
}

DevCloudServer::~DevCloudServer()
{
    // Null when listen() never succeeded. Closing here stops new connections while the members
    // that handle() uses still exist.
    if (m_http) {
        for (QTcpServer *s : m_http->servers())
            s->close();
    }
}

bool DevCloudServer::listen(quint16 port)
{
    if (m_http) {
        m_errorString = QStringLiteral("already listening");
        return false;
    }
    // Loaded before the port opens, so no request is answered from accounts not yet read.
    if (!m_accounts->load(&m_errorString))
        return false;
    // The TCP server is a child of the front end, so a failed listen below destroys both on
    // return; m_http stays null and listen() can be called again.
    auto http = std::make_unique<DevCloudHttpFrontend>(this);
    auto *tcp = new DevCloudTcpServer(
        [](const QByteArray &path) {
            return path == "/v1/clipboard" ? maxClipboardBodyBytes : maxBodyBytes;
        },
        http.get());
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        m_errorString = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(tcp->errorString());
        return false;
    }
    http->bind(tcp);
    m_port = tcp->serverPort();
    m_http = std::move(http);
    return true;
}

QUrl DevCloudServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QString DevCloudServer::dataFilePath() const
{
    return m_accounts->filePath();
}

void DevCloudServer::setPasswordIterations(int iterations)
{
    m_accounts->setPasswordIterations(iterations);
}

void DevCloudServer::setRecordRequests(bool record)
{
    m_recordRequests = record;
    if (!record)
        m_requests.clear();
}

std::optional<QString> DevCloudServer::lastSmsCode(const QString &phone) const
{
    // Registration is looked at first and >= lets a later or equally old entry win: with a
    // registration code from 1000 ms and a sign-in code from 5000 ms, the sign-in code is
    // returned.
    std::optional<PendingCode> latest;
    for (const QString &purpose : {registerPurpose, loginPurpose}) {
        const auto it = m_codes.constFind(purpose + u':' + phone);
        if (it != m_codes.cend() && (!latest || it->issuedAtMs >= latest->issuedAtMs))
            latest = *it;
    }
    if (!latest)
        return std::nullopt;
    return latest->code;
}

bool DevCloudServer::addAccount(const QString &phone, const QString &password, const std::optional<QString> &email)
{
    // Only the phone is checked here; password and email go in as given, without the checks
    // registerAccount() makes.
    if (!isPhone(phone) || m_accounts->findByPhone(phone))
        return false;
    m_accounts->create(phone, email, password);
    return m_accounts->save(&m_errorString);
}

std::optional<QString> DevCloudServer::issueToken(const QString &phone)
{
    const DevCloudAccounts::Account *account = m_accounts->findByPhone(phone);
    if (!account)
        return std::nullopt;
    const QString token = m_accounts->issueToken(account->id);
    if (!m_accounts->save(&m_errorString))
        return std::nullopt;
    return token;
}

std::optional<QJsonArray> DevCloudServer::clipboardItems(const QString &phone) const
{
    const DevCloudAccounts::Account *account = m_accounts->findByPhone(phone);
    if (!account)
        return std::nullopt;
    return account->clipboard;
}

bool DevCloudServer::setClipboardItems(const QString &phone, const QJsonArray &items)
{
    const DevCloudAccounts::Account *account = m_accounts->findByPhone(phone);
    if (!account)
        return false;
    m_accounts->setClipboard(account->id, items);
    return m_accounts->save(&m_errorString);
}

// --- requests

DevCloudServer::Reply DevCloudServer::handle(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    QByteArray method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = "GET"; break;
    case QHttpServerRequest::Method::Post: method = "POST"; break;
    case QHttpServerRequest::Method::Put: method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
    default: method = "OTHER"; break;
    }
    // Recorded before routing, so refused and unanswered requests are kept as well. At 1001
    // entries the oldest goes.
    if (m_recordRequests) {
        m_requests.append({method, path, request.headers(), request.body()});
        if (m_requests.size() > 1000)
            m_requests.removeFirst();
    }

    const auto is = [&](const char *p, const char *m) { return path == QLatin1String(p) && method == m; };

    if (is("/v1/auth/me", "GET"))
        return me(request);
    if (is("/v1/auth/register", "POST"))
        return registerAccount(request.body());
    if (is("/v1/auth/register/send-code", "POST"))
        return sendCode(registerPurpose, request.body());
    if (is("/v1/auth/login/send-code", "POST"))
        return sendCode(loginPurpose, request.body());
    if (is("/v1/auth/login", "POST"))
        return login(request.body());
    if (is("/v1/auth/logout", "POST"))
        return logout(request);
    if (is("/v1/clipboard", "GET") || is("/v1/clipboard", "PUT"))
        return clipboard(request);

    // Tells a wrong method (405) from an unknown path (404). A new route has to be added here as
    // well as above.
    static const QStringList known = {
        QStringLiteral("/v1/auth/me"), QStringLiteral("/v1/auth/register"),
        QStringLiteral("/v1/auth/register/send-code"), QStringLiteral("/v1/auth/login/send-code"),
        QStringLiteral("/v1/auth/login"), QStringLiteral("/v1/auth/logout"), QStringLiteral("/v1/clipboard"),
    };
    if (known.contains(path))
        return error(405, "method_not_allowed");
    return error(404, "not_found");
}

std::optional<QString> DevCloudServer::bearerToken(const QHttpServerRequest &request) const
{
    // The first Authorization header decides; later ones are not looked at. 7 is the length of the
    // prefix with its space, so "Bearer abc" gives abc.
    for (const auto &h : request.headers()) {
        if (h.first.compare("Authorization", Qt::CaseInsensitive) != 0)
            continue;
        if (!h.second.startsWith("Bearer "))
            return std::nullopt;
        return QString::fromUtf8(h.second.mid(7));
    }
    return std::nullopt;
}

DevCloudServer::Reply DevCloudServer::me(const QHttpServerRequest &request)
{
    const auto token = bearerToken(request);
    const DevCloudAccounts::Account *account = token ? m_accounts->findByToken(*token) : nullptr;
    if (!account)
        return error(401, "unauthorized");
    return json({{QStringLiteral("user"), DevCloudAccounts::userJson(*account)}});
}

DevCloudServer::Reply DevCloudServer::logout(const QHttpServerRequest &request)
{
    const auto token = bearerToken(request);
    if (!token || !m_accounts->findByToken(*token))
        return error(401, "unauthorized");
    m_accounts->revokeToken(*token);
    return saved(json({}));
}

DevCloudServer::Reply DevCloudServer::registerAccount(const QByteArray &body)
{
    const auto o = bodyObject(body);
    if (!o)
        return error(400, "invalid_request");
    const auto phone = text(*o, "phone");
    const auto smsCode = text(*o, "smsCode");
    const auto password = text(*o, "password");
    const auto confirmation = text(*o, "confirmation");
    // The email is optional: absent, null and the empty text all mean none, while a number or an
    // object is refused.
    const QJsonValue emailValue = o->value(QStringLiteral("email"));
    if (!phone || !smsCode || !password || !confirmation || !(emailValue.isUndefined() || emailValue.isNull() || emailValue.isString()))
        return error(400, "invalid_registration");
    std::optional<QString> email;
    if (emailValue.isString() && !emailValue.toString().isEmpty())
        email = emailValue.toString().trimmed().toLower();

    if (!isPhone(*phone))
        return error(400, "invalid_phone");
    if (*password != *confirmation)
        return error(400, "password_mismatch");
    // Counted with graphemeCount() rather than size(): five is refused, six passes.
    if (UnicodeText::graphemeCount(*password) < 6 || (email && !isEmail(*email)))
        return error(400, "invalid_registration");
    if (m_accounts->findByPhone(*phone))
        return error(409, "phone_already_registered");
    if (email && m_accounts->findByEmail(*email))
        return error(409, "email_already_registered");
    // Last of the checks, because checkCode() uses up a right code and counts a wrong one; a form
    // refused above leaves the code usable.
    switch (checkCode(registerPurpose, *phone, *smsCode)) {
    case CodeCheck::Invalid: return error(400, "sms_code_invalid");
    case CodeCheck::Expired: return error(400, "sms_code_expired");
    case CodeCheck::Ok: break;
    }
    // Account and token are both made before the one save in saved(), so a single write covers
    // them.
    const QJsonObject user = DevCloudAccounts::userJson(m_accounts->create(*phone, email, *password));
    const QString token = m_accounts->issueToken(m_accounts->findByPhone(*phone)->id);
    return saved(json({{QStringLiteral("user"), user}, {QStringLiteral("token"), token}}));
}

DevCloudServer::Reply DevCloudServer::sendCode(const QString &purpose, const QByteArray &body)
{
    const auto o = bodyObject(body);
    if (!o)
        return error(400, "invalid_request");
    const auto phone = text(*o, "phone");
    if (!phone || !isPhone(*phone))
        return error(400, "invalid_phone");
    // Only registration tells whether the phone has an account; for sign-in a code is issued
    // either way and login() refuses later.
    if (purpose == registerPurpose && m_accounts->findByPhone(*phone))
        return error(409, "phone_already_registered");
    const QString key = purpose + u':' + *phone;
    const auto it = m_codes.constFind(key);
    // With 30000 ms, a request 10 s after the last code gets 429 and one after exactly 30 s
    // passes. Each purpose has its own wait.
    if (it != m_codes.cend() && m_clock.elapsed() - it->issuedAtMs < m_smsCooldownMs)
        return error(429, "sms_cooldown");
    // The number runs from 0 to 999999 and is padded to six digits: 42 becomes 000042.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Replaces any older code for this key and starts its failure count at 0. Stored before the
    // signal, so a slot can already read it through lastSmsCode().
    m_codes.insert(key, {code, m_clock.elapsed()});
    Q_EMIT smsCodeIssued(*phone, code);
    return json({});
}

DevCloudServer::CodeCheck DevCloudServer::checkCode(const QString &purpose, const QString &phone, const QString &code)
{
    const QString key = purpose + u':' + phone;
    const auto it = m_codes.find(key);
    if (it == m_codes.end())
        return CodeCheck::Invalid;
    // A code is still good at exactly the lifetime. Expired is reported once: the entry is gone
    // afterwards, so a retry gets Invalid.
    if (m_clock.elapsed() - it->issuedAtMs > m_smsLifetimeMs) {
        m_codes.erase(it);
        return CodeCheck::Expired;
    }
    // The fifth wrong guess removes the entry, so from then on even the right code is Invalid
    // until a new one is sent.
    if (asciiDigits(code) != it->code) {
        // A handful of guesses, then the code is gone.
        if (++it->failedAttempts >= 5)
            m_codes.erase(it);
        return CodeCheck::Invalid;
    }
    m_codes.erase(it); // single use
    return CodeCheck::Ok;
}

DevCloudServer::Reply DevCloudServer::login(const QByteArray &body)
{
    const auto o = bodyObject(body);
    if (!o)
        return error(400, "invalid_request");
    const auto phone = text(*o, "phone");
    const auto password = text(*o, "password");
    const auto smsCode = text(*o, "smsCode");
    if (!phone || (!password && !smsCode))
        return error(400, "invalid_request");
    if (!isPhone(*phone))
        return error(400, "invalid_phone");
    const DevCloudAccounts::Account *account = m_accounts->findByPhone(*phone);
    // A password takes precedence: when both are sent, the SMS code is neither checked nor used
    // up. Unknown phone and wrong password get the same answer.
    if (password) {
        if (!account || !m_accounts->checkPassword(*account, *password))
            return error(401, "invalid_credentials");
    } else {
        switch (checkCode(loginPurpose, *phone, *smsCode)) {
        case CodeCheck::Invalid: return error(400, "sms_code_invalid");
        case CodeCheck::Expired: return error(400, "sms_code_expired");
        case CodeCheck::Ok: break;
        }
        // The code is used up by now, even when there is no account. Past this point account is
        // not null on either branch.
        if (!account)
            return error(401, "invalid_credentials");
    }
    const QJsonObject user = DevCloudAccounts::userJson(*account);
    const QString token = m_accounts->issueToken(account->id);
    return saved(json({{QStringLiteral("user"), user}, {QStringLiteral("token"), token}}));
}

DevCloudServer::Reply DevCloudServer::clipboard(const QHttpServerRequest &request)
{
    const auto token = bearerToken(request);
    const DevCloudAccounts::Account *account = token ? m_accounts->findByToken(*token) : nullptr;
    if (!account)
        return error(401, "unauthorized");
    if (request.method() == QHttpServerRequest::Method::Get)
        return json({{QStringLiteral("items"), account->clipboard}});
    // handle() sends only GET and PUT here, so this is an upload. The fault acts after the token
    // check and before the body is parsed; with NoAnswer, handleRequest() writes nothing.
    switch (m_uploadFault) {
    case UploadFault::None: break;
    case UploadFault::ServerError: return error(500, "server_error");
    case UploadFault::NoAnswer: return {0, {}, false};
    }
    const auto o = bodyObject(request.body());
    if (!o || !o->value(QStringLiteral("items")).isArray())
        return error(400, "invalid_request");
    // Stored only when every entry is a history entry as the interface writes
    // it: a client must never be served a list it cannot decode.
    const QJsonArray items = o->value(QStringLiteral("items")).toArray();
    // A list that fails the check is refused as a whole, and the stored one stays as it was.
    if (!DevCloudHistoryCheck::isList(items, DevCloudHistoryCheck::nowSinceReference()))
        return error(400, "invalid_items");
    m_accounts->setClipboard(account->id, items);
    return saved(json({}));
}

// Persists the change; a failed write is the server's failure.
DevCloudServer::Reply DevCloudServer::saved(Reply success)
{
    // Runs after the change is made in memory. The reason goes to stderr and not to the client,
    // and m_errorString, kept for in-process callers, is untouched.
    QString why;
    if (m_accounts->save(&why))
        return success;
    std::fprintf(stderr, "mirelo-devcloud: %s\n", qPrintable(why));
    return error(500, "server_error");
}

DevCloudServer::Reply DevCloudServer::error(int status, const char *code)
{
    return json({{QStringLiteral("error"), QLatin1String(code)}}, status);
}

DevCloudServer::Reply DevCloudServer::json(const QJsonObject &object, int status)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}
