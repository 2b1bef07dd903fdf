#include "QtHttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Qt flags every 4xx/5xx answer as a reply error; those are HTTP answers,
// not transport failures. Network-layer errors stay failures even with a
// status (a body cut short arrives as 200 + RemoteHostClosedError).
bool isStatusOnlyError(QNetworkReply::NetworkError e, int status)
{
    if (status < 400)
        return false;
    const int code = int(e);
    if (code >= 201 && code <= 299) // content errors: 401, 403, 404, 409, 410 ...
        return true;
    if (code >= 401 && code <= 499) // server errors: 500, 501, 503 ...
        return true;
    return e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::UnknownContentError
        || e == QNetworkReply::UnknownServerError;
}

class QtHttpCall : public HttpCall
{
public:
    QtHttpCall(QNetworkReply *reply)
        : m_reply(reply)
    {
        reply->setParent(this);
        QObject::connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void abort() override
    {
        if (isFinished() || !m_reply)
            return;
        m_aborted = true;
        m_reply->abort(); // emits finished synchronously; finish() queues our signal
    }

private:
    void onFinished()
    {
        HttpResponse r;
        const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.isHttp = statusAttr.isValid();
        r.status = statusAttr.toInt();
        for (const auto &pair : m_reply->rawHeaderPairs())
            r.headers.append(pair);
        if (m_reply->isOpen()) // closed after abort() or a timeout
            r.body = m_reply->readAll();
        const auto e = m_reply->error();
        if (e != QNetworkReply::NoError && !(r.isHttp && isStatusOnlyError(e, r.status))) {
            r.errorString = m_reply->errorString();
            if (m_aborted)
                r.error = HttpResponse::Error::Cancelled;
            else if (e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TimeoutError)
                r.error = HttpResponse::Error::Timeout; // the transfer timeout cancels the reply
            else if (int(e) < 100)
                r.error = HttpResponse::Error::Connection;
            else
                r.error = HttpResponse::Error::Other;
        }
        m_reply->deleteLater();
        m_reply = nullptr;
        finish(std::move(r));
    }

    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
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
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setTransferTimeout(request.timeoutMs);
    for (const auto &h : request.headers)
        req.setRawHeader(h.first, h.second);
    QNetworkReply *reply = request.body
        ? m_manager->sendCustomRequest(req, request.method, *request.body)
        : m_manager->sendCustomRequest(req, request.method);
    return new QtHttpCall(reply);
}
