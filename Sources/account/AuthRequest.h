#pragma once

#include "AuthResult.h"

#include <QObject>
#include <QPointer>
#include <functional>

class HttpCall;

// One cloud request in flight, returned by AuthStore::request(). Emits
// finished() exactly once, on the main thread and never from inside
// request() or abort(), then deletes itself. Hold it in a QPointer to
// abort it later; connect with a context object so a receiver that is gone
// gets nothing.
class AuthRequest : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the call.
    AuthRequest(HttpCall *call, QObject *parent = nullptr);
    ~AuthRequest() override;

    // Cancels the transfer; finished() then reports HttpResponse::Error::Cancelled
    // (unless the answer had already arrived). No effect once finished.
    void abort();
    bool isFinished() const { return m_finished; }

    // Shorthand for connect(this, &AuthRequest::finished, context, callback).
    AuthRequest *then(QObject *context, std::function<void(const AuthResult &)> callback);

Q_SIGNALS:
    void finished(const AuthResult &result);

private:
    void onCallFinished();

    HttpCall *m_call;
    bool m_finished = false;
};
