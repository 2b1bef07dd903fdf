/*
 * Keeps the sign-in state, runs the account flows and sends the cloud requests behind them. A flow
 * checks its input and stops at the first fault with a message; registration and login then queue
 * their request for a later turn of the event loop, where m_isBusy lets one of them run at a time.
 * The callback decodes the answer and updates the published state. The token lives in the
 * keychain, with m_sessionToken as the fallback. Sign-out must read the token before deleting it,
 * since the notice to the service still needs it.
 */
#include "AuthStore.h"

#include "AccountInput.h"
#include "BuildConfig.h"
#include "HttpTransport.h"
#include "Keychain.h"
#include "PlainJson.h"
#include "UnicodeText.h"

#include <QStringDecoder>
#include <QTimer>
#include <memory>

namespace {

const QString connectionFailedText = QStringLiteral("云端连接失败，请检查网络后重试。");
const QString smsSendFailedText = QStringLiteral("短信发送失败，请稍后再试。");
const QString invalidPhoneText = QStringLiteral("请输入有效的 11 位手机号。");
const QString invalidSmsCodeText = QStringLiteral("请输入 6 位短信验证码。");

// A token goes into a header line as it is: one with a line break or any
// other control character could add headers of its own.
bool isSendableToken(const QString &token)
{
    for (const QChar c : token) {
        // This category covers carriage return, line feed and tab. An empty token passes, so
        // decodeAuthResponse() tests for that itself.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Ends without sending anything; AuthRequest reports it as an invalid response.
class UnsentCall : public HttpCall
{
public:
    // finish() runs here, before AuthRequest has connected to the call, so the report depends on
    // finished() being emitted later than this constructor.
    UnsentCall() { finish(HttpResponse()); }
    void abort() override {}
};

struct AuthResponse
{
    AccountUser user;
    QString token;
};

// All or nothing: the user and a usable token must both be there. The token is checked here
// already, so one that request() would refuse to send never reaches the keychain.
std::optional<AuthResponse> decodeAuthResponse(const QByteArray &body)
{
    const auto object = PlainJson::parseObject(body);
    if (!object)
        return std::nullopt;
    const auto user = AccountUser::fromJson(object->value(QStringLiteral("user")));
    const auto token = PlainJson::readString(object->value(QStringLiteral("token")));
    if (!user || !token || token->isEmpty() || !isSendableToken(*token))
        return std::nullopt;
    return AuthResponse{*user, *token};
}

std::optional<AccountUser> decodeUserResponse(const QByteArray &body)
{
    const auto object = PlainJson::parseObject(body);
    if (!object)
        return std::nullopt;
    return AccountUser::fromJson(object->value(QStringLiteral("user")));
}

// The message for a failed request: the service's own text for its codes,
// else the caller's fallback (transport failure, undecodable answer).
QString failureText(const AuthResult &result, const QString &fallback)
{
    return result.authError ? result.authError->errorDescription() : fallback;
}

} // namespace

QUrl AuthStore::defaultApiBaseUrl()
{
    return QUrl(BuildConfig::apiBaseUrl());
}

QString AuthStore::defaultKeychainService()
{
    return BuildConfig::bundleId() + QStringLiteral(".auth");
}

QString AuthStore::keychainAccount()
{
    return QStringLiteral("access-token");
}

AuthStore::AuthStore(HttpTransport &http, Keychain &keychain, const QUrl &apiBaseUrl,
                     const QString &keychainService, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_keychain(keychain)
    , m_apiBaseUrl(apiBaseUrl)
    , m_keychainService(keychainService)
{
    // Delayed so that whoever creates the store can connect to its signals first. m_isRestoring is
    // true from construction, so until restoreWithToken() clears it the state reads as "not known
    // yet" and not as "signed out".
    QTimer::singleShot(0, this, &AuthStore::restoreSession);
}

AuthStore::~AuthStore() = default;

// --- published state

void AuthStore::setCurrentUser(const std::optional<AccountUser> &user)
{
    // Assigned before the signal, as in the other setters, because the signal carries no value and
    // slots read the property back.
    m_currentUser = user;
    Q_EMIT currentUserChanged();
}

void AuthStore::setIsRestoring(bool value)
{
    m_isRestoring = value;
    Q_EMIT isRestoringChanged();
}

void AuthStore::setIsBusy(bool value)
{
    m_isBusy = value;
    Q_EMIT isBusyChanged();
}

void AuthStore::setRegistrationCompletedPhone(const std::optional<QString> &phone)
{
    m_registrationCompletedPhone = phone;
    Q_EMIT registrationCompletedPhoneChanged();
}

void AuthStore::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT messageChanged();
}

std::optional<QString> AuthStore::tokenForAPI() const
{
    return accessToken();
}

// --- the cloud interface

QUrl AuthStore::urlForPath(const QString &path) const
{
    // Trims the slashes at both ends so that exactly one joins base and path: with a base path of
    // "/api", "/v1/auth/me/" gives "/api/v1/auth/me". An empty base path becomes "/" first.
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == u'/')
        ++begin;
    while (end > begin && path.at(end - 1) == u'/')
        --end;
    QUrl url = m_apiBaseUrl;
    QString fullPath = url.path(QUrl::FullyDecoded);
    if (!fullPath.endsWith(u'/'))
        fullPath += u'/';
    fullPath += path.mid(begin, end - begin);
    // DecodedMode takes the text literally, so a "?" in `path` becomes part of the path and does
    // not start a query.
    url.setPath(fullPath, QUrl::DecodedMode);
    return url;
}

AuthRequest *AuthStore::request(const QString &path, const QByteArray &method, const std::optional<QByteArray> &body,
                                const std::optional<QString> &token, CloudRequestLimits limits)
{
    // A refused token still yields an AuthRequest, so callers handle this failure in the same
    // callback as the others and need no null check.
    if (token && !isSendableToken(*token))
        return new AuthRequest(new UnsentCall, this);
    HttpRequest req;
    req.url = urlForPath(path);
    req.method = method;
    req.timeoutMs = 15000;
    // The cap can only shorten: with a cap of 500 the account limit of 60000 becomes 500, while a
    // cap of 90000 leaves it at 60000.
    req.totalTimeoutMs = m_totalDeadlineCapMs > 0 ? qMin(limits.totalMs, m_totalDeadlineCapMs) : limits.totalMs;
    req.maxBodyBytes = limits.maxAnswerBytes;
    req.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (body) {
        req.body = *body;
        req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    }
    if (token)
        req.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token->toUtf8()));
    return new AuthRequest(m_http.send(req), this);
}

// --- flows

void AuthStore::registerAccount(const QString &phoneInput, const QString &emailInput, const QString &smsCode,
                                const QString &password, const QString &confirmation)
{
    setMessage(QString());
    // Dropped at every new attempt, even one that fails the checks below, so the phone of an
    // earlier registration cannot be taken for this one.
    setRegistrationCompletedPhone(std::nullopt);

    const auto phone = AccountInput::normalizePhone(phoneInput);
    if (!phone) {
        setMessage(invalidPhoneText);
        return;
    }
    std::optional<QString> email;
    // A blank email is allowed and stays nullopt; only one that was filled in has to be valid.
    if (!emailInput.trimmed().isEmpty()) {
        email = AccountInput::normalizeEmail(emailInput);
        if (!email) {
            setMessage(QStringLiteral("请输入有效的邮箱地址，或留空跳过。"));
            return;
        }
    }
    // Counts characters as the user sees them: an emoji made of several code units is one of the
    // six, not several.
    if (UnicodeText::graphemeCount(password) < 6) {
        setMessage(QStringLiteral("密码至少需要 6 位。"));
        return;
    }
    if (!AccountInput::sameText(password, confirmation)) {
        setMessage(QStringLiteral("两次输入的密码不一致。"));
        return;
    }
    if (!AccountInput::isSmsCode(smsCode)) {
        setMessage(invalidSmsCodeText);
        return;
    }

    // The phone goes out in its normalized form, the two passwords exactly as typed.
    QJsonObject payload{
        {QStringLiteral("phone"), *phone},
        {QStringLiteral("smsCode"), smsCode},
        {QStringLiteral("password"), password},
        {QStringLiteral("confirmation"), confirmation},
    };
    PlainJson::writeOptionalString(payload, QStringLiteral("email"), email);
    const QString normalizedPhone = *phone;
    // The payload is captured by value because the form's strings may be gone by then. If the form
    // is submitted twice in one turn, both tasks are queued; the first sets m_isBusy and the
    // second returns without a request.
    QTimer::singleShot(0, this, [this, payload, normalizedPhone] {
        performRegistration(QStringLiteral("/v1/auth/register"), payload, normalizedPhone);
    });
}

std::optional<QString> AuthStore::consumeRegistrationCompletedPhone()
{
    // Copied before the reset, which would otherwise wipe it. The phone is handed over once: a
    // second call returns nullopt.
    const std::optional<QString> phone = m_registrationCompletedPhone;
    setRegistrationCompletedPhone(std::nullopt);
    return phone;
}

void AuthStore::performRegistration(const QString &path, const QJsonObject &payload, const QString &phone)
{
    // Tested when the task begins, not when the form was submitted.
    if (m_isBusy)
        return;
    // Shared with performAuth(), so registration and login exclude each other. The callback must
    // clear it on every path, or both would stay blocked.
    setIsBusy(true);
    request(path, "POST", PlainJson::toCompactJson(payload))->then(this, [this, phone](const AuthResult &result) {
        // A 2xx answer that does not decode counts as a failure. It has no authError, so
        // failureText() then picks the fallback.
        if (result.succeeded() && decodeAuthResponse(result.body)) {
            // The new account is not signed in; its token is not kept.
            setRegistrationCompletedPhone(phone);
            setMessage(QStringLiteral("注册成功，请使用手机号登录。"));
        } else {
            setMessage(failureText(result, connectionFailedText));
        }
        // Cleared last, so a slot of isBusyChanged already finds the final message and phone.
        setIsBusy(false);
    });
}

void AuthStore::sendRegistrationCode(const QString &phoneInput)
{
    sendCode(QStringLiteral("/v1/auth/register/send-code"), phoneInput);
}

void AuthStore::sendLoginCode(const QString &phoneInput)
{
    sendCode(QStringLiteral("/v1/auth/login/send-code"), phoneInput);
}

// Works apart from m_isBusy, neither testing nor setting it, so a code can be requested while a
// login is running. The request starts at once, not on a later turn.
void AuthStore::sendCode(const QString &path, const QString &phoneInput)
{
    setMessage(QString());
    const auto phone = AccountInput::normalizePhone(phoneInput);
    if (!phone) {
        setMessage(invalidPhoneText);
        return;
    }
    const QByteArray body = PlainJson::toCompactJson(QJsonObject{{QStringLiteral("phone"), *phone}});
    request(path, "POST", body)->then(this, [this](const AuthResult &result) {
        if (result.succeeded())
            setMessage(QStringLiteral("验证码已发送，请查收短信。"));
        else
            setMessage(failureText(result, smsSendFailedText));
    });
}

void AuthStore::login(const QString &phoneInput, const QString &password)
{
    login(phoneInput, password, std::nullopt);
}

void AuthStore::loginWithSMSCode(const QString &phoneInput, const QString &smsCode)
{
    login(phoneInput, std::nullopt, smsCode);
}

void AuthStore::login(const QString &phoneInput, const std::optional<QString> &password,
                      const std::optional<QString> &smsCode)
{
    setMessage(QString());
    const auto phone = AccountInput::normalizePhone(phoneInput);
    if (!phone) {
        setMessage(invalidPhoneText);
        return;
    }
    // The password decides the kind of login when there is one; the code is looked at only without
    // it. With neither, the code message is shown.
    if (password) {
        // Not trimmed, no minimum length: a password of spaces is sent.
        if (password->isEmpty()) {
            setMessage(QStringLiteral("请输入密码。"));
            return;
        }
    } else if (!smsCode || !AccountInput::isSmsCode(*smsCode)) {
        setMessage(invalidSmsCodeText);
        return;
    }
    QJsonObject payload{{QStringLiteral("phone"), *phone}};
    PlainJson::writeOptionalString(payload, QStringLiteral("password"), password);
    PlainJson::writeOptionalString(payload, QStringLiteral("smsCode"), smsCode);
    QTimer::singleShot(0, this, [this, payload] {
        performAuth(QStringLiteral("/v1/auth/login"), payload, QStringLiteral("登录成功"));
    });
}

void AuthStore::performAuth(const QString &path, const QJsonObject &payload, const QString &successMessage)
{
    if (m_isBusy)
        return;
    setIsBusy(true);
    request(path, "POST", PlainJson::toCompactJson(payload))
        ->then(this, [this, successMessage](const AuthResult &result) {
            const auto response = result.succeeded() ? decodeAuthResponse(result.body) : std::nullopt;
            if (response) {
                // Stored before the user is published, because observers of currentUserChanged may
                // ask tokenForAPI() straight away.
                saveAccessToken(response->token);
                setCurrentUser(response->user);
                setMessage(successMessage);
            } else {
                setMessage(failureText(result, connectionFailedText));
            }
            setIsBusy(false);
        });
}

void AuthStore::resetPassword(const QString &, const QString &, const QString &, const QString &)
{
    setMessage(QStringLiteral("当前云端找回密码还需要接入邮件验证码服务，暂未开放直接重置。"));
}

void AuthStore::logout()
{
    // Read first: the token is gone after deleteAccessToken(), but the notice at the end is sent
    // with it.
    const std::optional<QString> token = accessToken();
    m_logoutWaits.clear();
    // The flag is true only while the observers run, so deferLogoutNotice() ignores calls made at
    // other times. This relies on the slots being called directly, inside the emit.
    m_collectingLogoutWaits = true;
    setCurrentUser(std::nullopt); // observers may still send with the token and defer the notice
    m_collectingLogoutWaits = false;
    deleteAccessToken();
    setMessage(QStringLiteral("已退出登录"));
    // Without a token there is nothing to tell the service, so the collected requests need no
    // waiting for.
    if (!token) {
        m_logoutWaits.clear();
        return;
    }
    QList<QPointer<AuthRequest>> waits;
    for (const QPointer<AuthRequest> &r : std::as_const(m_logoutWaits)) {
        // The pointer is null when the request was deleted meanwhile; one that has finished no
        // longer needs the token.
        if (r && !r->isFinished())
            waits.append(r);
    }
    m_logoutWaits.clear();
    if (waits.isEmpty()) {
        sendLogoutNotice(*token);
        return;
    }
    // A request deletes itself once finished, so `destroyed` covers every ending.
    auto remaining = std::make_shared<int>(int(waits.size()));
    // The lambdas share one counter: with two requests it goes from 2 to 1 to 0, and the last to
    // go sends the notice. A request deferred twice is counted twice and connected twice, so the
    // count still reaches zero.
    for (const QPointer<AuthRequest> &r : std::as_const(waits)) {
        connect(r.data(), &QObject::destroyed, this, [this, remaining, token] {
            if (--*remaining == 0)
                sendLogoutNotice(*token);
        });
    }
}

void AuthStore::deferLogoutNotice(AuthRequest *request)
{
    if (m_collectingLogoutWaits && request)
        m_logoutWaits.append(request);
}

void AuthStore::sendLogoutNotice(const QString &token)
{
    request(QStringLiteral("/v1/auth/logout"), "POST", std::nullopt, token); // outcome ignored
}

void AuthStore::restoreSession()
{
    // Asked without blocking: the window stays responsive while a locked
    // keychain waits for its unlock prompt. No answer counts as no token; the
    // stored one is left alone for the next start.
    m_keychain.readAsync(m_keychainService, keychainAccount(), this,
                         [this](const std::optional<QByteArray> &bytes) { restoreWithToken(tokenFromBytes(bytes)); });
}

void AuthStore::restoreWithToken(const std::optional<QString> &token)
{
    if (!token) {
        // Each path through this method has to end the restoring state, also when there was no
        // token to try.
        setIsRestoring(false);
        return;
    }
    request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token)->then(this, [this](const AuthResult &result) {
        const auto user = result.succeeded() ? decodeUserResponse(result.body) : std::nullopt;
        if (user) {
            setCurrentUser(*user);
        } else {
            // Only a token the service rejects is deleted; when the service
            // is down or answers otherwise, the next start tries it again.
            const bool rejected = result.authError
                && result.authError->kind() == AuthError::Kind::Server
                && (result.status == 401 || result.authError->code() == QLatin1String("unauthorized"));
            // Status 401, or the code "unauthorized" under another failure status, deletes the
            // token. A 503 with a different code, a time-out or a 2xx body that does not decode
            // keeps it.
            if (rejected)
                deleteAccessToken();
            // Nobody is signed in even when the token was kept, so tokenForAPI() may return a
            // token while isLoggedIn() is false.
            setCurrentUser(std::nullopt);
        }
        setIsRestoring(false);
    });
}

// --- keychain

std::optional<QString> AuthStore::tokenFromBytes(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end an error, where a stateful decoder would wait
    // for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when converted to a QString. The type must stay spelled out, or
    // hasError() would be asked before anything was decoded.
    const QString token = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return token;
}

std::optional<QString> AuthStore::accessToken() const
{
    // A keychain that does not answer in time reads as no token for this call.
    if (const std::optional<QString> token = tokenFromBytes(m_keychain.read(m_keychainService, keychainAccount())))
        return token;
    // Set only after the keychain refused a token, and empty otherwise.
    return m_sessionToken;
}

void AuthStore::saveAccessToken(const QString &token)
{
    if (m_keychain.write(m_keychainService, keychainAccount(), token.toUtf8())) {
        // An older in-memory token must go too, or accessToken() would return it whenever the
        // keychain does not answer.
        m_sessionToken.reset();
        return;
    }
    // The keychain refused: keep the token for this run only, and make sure
    // no older account's token is left to be read in its place.
    m_keychain.remove(m_keychainService, keychainAccount());
    m_sessionToken = token;
}

void AuthStore::deleteAccessToken()
{
    // Both copies are removed; with only the keychain cleared, accessToken() would fall back to
    // the one in memory.
    m_keychain.remove(m_keychainService, keychainAccount());
    m_sessionToken.reset();
}
