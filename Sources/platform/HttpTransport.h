#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

class QIODevice;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    std::optional<QByteArray> body;
    int timeoutMs = 15000; // transfer timeout: no data moving for this long ends the call
    // Total deadline from send(): a transfer still running then ends with
    // Error::Timeout, however steadily its data moves; 0: none.
    int totalTimeoutMs = 0;

    enum class Redirects {
        SameOrigin, // never to another scheme, host or port: headers may carry a token
        NoLessSafe, // anywhere but from https to http; only for requests without credentials
    };
    Redirects redirects = Redirects::SameOrigin;

    // A body longer than this ends the call with Error::TooLarge; 0: no limit.
    qint64 maxBodyBytes = 0;
    // When set, the body is written here as it arrives and HttpResponse::body
    // stays empty; a failed write ends the call with Error::SinkWrite. Must
    // outlive the call.
    QIODevice *bodySink = nullptr;
};

struct HttpResponse
{
    enum class Error {
        None,
        Connection, // refused, host not found, closed early, TLS and the like
        Timeout,
        Cancelled, // abort() was called
        Redirect, // a redirect the request does not allow, or too many
        TooLarge, // the body went past maxBodyBytes
        SinkWrite, // bodySink refused data
        Other,
    };

    Error error = Error::None;
    QString errorString;
    bool isHttp = false; // an HTTP status line was received
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // Success needs both: no transport error and a 2xx status.
    bool succeeded() const { return error == Error::None && isHttp && status >= 200 && status <= 299; }
    QByteArray header(const QByteArray &name) const;
};

// One request in flight. Emits finished() exactly once, never from inside
// send() or abort(); the owner deletes it afterwards (deleteLater).
class HttpCall : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const HttpResponse &response() const { return m_response; }
    bool isFinished() const { return m_finished; }
    virtual void abort() = 0;

Q_SIGNALS:
    void finished();

protected:
    // Records the response and queues finished().
    void finish(HttpResponse response);

private:
    HttpResponse m_response;
    bool m_finished = false;
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // The caller owns the returned call.
    virtual HttpCall *send(const HttpRequest &request) = 0;
};
