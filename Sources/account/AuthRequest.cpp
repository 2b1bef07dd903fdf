/*
 * Wraps one HttpCall and, when it finishes, sorts its response into an AuthResult: transport
 * failure, invalid response, failure status or success. The result is emitted once, after which
 * the object deletes itself.
 */
#include "AuthRequest.h"

#include "PlainJson.h"

AuthRequest::AuthRequest(HttpCall *call, QObject *parent)
    : QObject(parent)
    , m_call(call)
{
    call->setParent(this);
    connect(call, &HttpCall::finished, this, &AuthRequest::onCallFinished);
}

AuthRequest::~AuthRequest() = default;

void AuthRequest::abort()
{
    if (m_finished)
        return;
    m_call->abort(); // the transport reports the cancellation through finished()
}

AuthRequest *AuthRequest::then(QObject *context, std::function<void(const AuthResult &)> callback)
{
    connect(this, &AuthRequest::finished, context, std::move(callback));
    return this;
}

void AuthRequest::onCallFinished()
{
    if (m_finished)
        return;
    // Set before the signal goes out, so a slot that calls abort() reaches the early return and
    // one that asks isFinished() gets true.
    m_finished = true;
    const HttpResponse &r = m_call->response();
    AuthResult result;
    result.status = r.status;
    result.headers = r.headers;
    result.body = r.body;
    if (r.error != HttpResponse::Error::None) {
        result.transportError = r.error;
        result.transportErrorString = r.errorString;
    } else if (!r.isHttp) {
        result.authError = AuthError::invalidResponse();
    } else if (r.status < 200 || r.status > 299) {
        // Any failure status: the code comes from the body when it names one.
        QString code = QStringLiteral("server_error");
        if (const auto object = PlainJson::parseObject(r.body)) {
            const QJsonValue error = object->value(QStringLiteral("error"));
            if (error.isString())
                code = error.toString();
        }
        result.authError = AuthError::server(code);
    }
    Q_EMIT finished(result);
    // Deferred because this runs inside a signal of m_call, a child that an immediate delete would
    // destroy in the middle of its own emission.
    deleteLater();
}
