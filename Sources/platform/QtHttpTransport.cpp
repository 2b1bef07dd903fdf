#include "QtHttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Qt flags every 4xx/5xx answer as a reply error, a 407 from the server as
// a proxy error and a redirect without a usable Location as a protocol
// error; those are HTTP answers, not transport failures. Network-layer
// errors stay failures even with a status (a body cut short arrives as
// 200 + RemoteHostClosedError; refused and endless redirects stay redirect
// failures).
bool isStatusOnlyError(QNetworkReply::NetworkError e, int status)
{
    if (status < 300)
        return false;
    const int code = int(e);
    if (e == QNetworkReply::ProxyAuthenticationRequiredError || (code >= 301 && code <= 399))
        return true;
    if (status < 400)
        return false;
    if (code >= 201 && code <= 299) // content errors: 401, 403, 404, 409, 410 ...
        return true;
    if (code >= 401 && code <= 499) // server errors: 500, 501, 503 ...
        return true;
    return e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::UnknownContentError
        || e == QNetworkReply::UnknownServerError;
}

// At most this much of a body is taken per turn of the event loop: a large
// answer that arrived while the thread was busy is copied in pieces, not at once.
constexpr qint64 pieceBytes = qint64(2) << 20;

class QtHttpCall : public HttpCall
{
public:
    QtHttpCall(QNetworkReply *reply, const HttpRequest &request)
        : m_reply(reply), m_maxBodyBytes(request.maxBodyBytes), m_sink(request.bodySink)
    {
        reply->setParent(this);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkDeclaredLength(); });
        // Taken as it arrives, so a body is never held twice and a limit
        // stops an endless one early.
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this] { takeBody(); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this] {
            m_deadline.stop();
            m_replyFinished = true;
            finishOnceTaken();
        });
        if (request.totalTimeoutMs > 0) {
            const int totalMs = request.totalTimeoutMs;
            m_deadline.setSingleShot(true);
            QObject::connect(&m_deadline, &QTimer::timeout, this, [this, totalMs] {
                stop(HttpResponse::Error::Timeout, QStringLiteral("No complete answer within %1 ms").arg(totalMs));
            });
            m_deadline.start(totalMs);
        }
    }

    void abort() override
    {
        if (isFinished() || !m_reply)
            return;
        m_aborted = true;
        if (m_replyFinished) {
            // The rest of the body was still being taken.
            m_stopError = HttpResponse::Error::Cancelled;
            m_stopReason = QStringLiteral("Operation canceled");
            complete();
        } else {
            m_reply->abort(); // emits finished synchronously; finish() queues our signal
        }
    }

private:
    // Ends the transfer with our own error; finished follows synchronously.
    void stop(HttpResponse::Error error, const QString &reason)
    {
        if (m_stopError != HttpResponse::Error::None || !m_reply)
            return;
        m_stopError = error;
        m_stopReason = reason;
        if (!m_replyFinished)
            m_reply->abort();
    }

    QString tooLargeReason() const
    {
        return QStringLiteral("The response body is larger than %1 bytes").arg(m_maxBodyBytes);
    }

    void checkDeclaredLength()
    {
        if (!m_reply || m_maxBodyBytes <= 0)
            return;
        bool ok = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // Redirects are followed before anything is read; only the final
        // answer's length counts.
        if (!ok || !m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
            return;
        if (declared > m_maxBodyBytes)
            stop(HttpResponse::Error::TooLarge, tooLargeReason());
        else if (!m_sink && declared > 0 && m_body.isEmpty())
            m_body.reserve(declared); // within the limit: the body is not copied again as it grows
    }

    // Takes one piece of what has arrived; the rest is taken at the next
    // turn of the event loop.
    void takeBody()
    {
        if (!m_reply || !m_reply->isOpen() || m_stopError != HttpResponse::Error::None)
            return;
        const qint64 wanted = std::min(m_reply->bytesAvailable(), pieceBytes);
        if (wanted <= 0)
            return;
        qint64 got = 0;
        if (!m_sink) {
            const qsizetype before = m_body.size();
            m_body.resize(before + wanted);
            got = std::max<qint64>(0, m_reply->read(m_body.data() + before, wanted));
            m_body.resize(before + got);
        } else {
            const QByteArray chunk = m_reply->read(wanted);
            got = chunk.size();
            if (m_sink->write(chunk) != chunk.size()) {
                stop(HttpResponse::Error::SinkWrite, m_sink->errorString());
                return;
            }
        }
        m_received += got;
        if (m_maxBodyBytes > 0 && m_received > m_maxBodyBytes) {
            stop(HttpResponse::Error::TooLarge, tooLargeReason());
            return;
        }
        if (got > 0 && m_reply->bytesAvailable() > 0 && !m_pieceQueued) {
            m_pieceQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_pieceQueued = false;
                if (m_replyFinished)
                    finishOnceTaken();
                else
                    takeBody();
            });
        }
    }

    // The reply has finished: its answer is complete once every piece is taken.
    void finishOnceTaken()
    {
        if (isFinished() || !m_reply || m_pieceQueued)
            return;
        takeBody();
        if (m_pieceQueued)
            return; // more to take at the next turn
        complete();
    }

    void complete()
    {
        HttpResponse r;
        const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.isHttp = statusAttr.isValid();
        r.status = statusAttr.toInt();
        for (const auto &pair : m_reply->rawHeaderPairs())
            r.headers.append(pair);
        const auto e = m_reply->error();
        if (m_stopError != HttpResponse::Error::None) {
            r.error = m_stopError;
            r.errorString = m_stopReason;
        } else if (e != QNetworkReply::NoError && !(r.isHttp && isStatusOnlyError(e, r.status))) {
            r.errorString = m_reply->errorString();
            if (m_aborted)
                r.error = HttpResponse::Error::Cancelled;
            else if (e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TimeoutError)
                r.error = HttpResponse::Error::Timeout; // the transfer timeout cancels the reply
            else if (e == QNetworkReply::InsecureRedirectError || e == QNetworkReply::TooManyRedirectsError)
                r.error = HttpResponse::Error::Redirect;
            else if (int(e) < 100)
                r.error = HttpResponse::Error::Connection;
            else
                r.error = HttpResponse::Error::Other;
        }
        // What arrived before an abort, a time-out or a limit is no body.
        const bool cutOff = m_stopError != HttpResponse::Error::None || r.error == HttpResponse::Error::Cancelled
            || r.error == HttpResponse::Error::Timeout;
        if (!cutOff)
            r.body = std::move(m_body);
        m_body = QByteArray();
        m_reply->deleteLater();
        m_reply = nullptr;
        finish(std::move(r));
    }

    QPointer<QNetworkReply> m_reply;
    const qint64 m_maxBodyBytes;
    QPointer<QIODevice> m_sink;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_aborted = false;
    bool m_replyFinished = false;
    bool m_pieceQueued = false;
    HttpResponse::Error m_stopError = HttpResponse::Error::None;
    QString m_stopReason;
    QTimer m_deadline;
};

} // namespace

QtHttpTransport::QtHttpTransport()
    : m_manager(new QNetworkAccessManager)
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport()
{
    delete m_manager;
}

HttpCall *QtHttpTransport::send(const HttpRequest &request)
{
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.redirects == HttpRequest::Redirects::NoLessSafe
                         ? QNetworkRequest::NoLessSafeRedirectPolicy
                         : QNetworkRequest::SameOriginRedirectPolicy);
    req.setTransferTimeout(request.timeoutMs);
    for (const auto &h : request.headers)
        req.setRawHeader(h.first, h.second);
    QNetworkReply *reply = request.body
        ? m_manager->sendCustomRequest(req, request.method, *request.body)
        : m_manager->sendCustomRequest(req, request.method);
    return new QtHttpCall(reply, request);
}
