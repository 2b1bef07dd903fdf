/*
 * Looks up response headers, where the first match wins, and records how a call ended.
 */
#include "HttpTransport.h"

#include <QMetaObject>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void HttpCall::finish(HttpResponse response)
{
    // A later result is dropped, so the first response stands.
    if (m_finished)
        return;
    m_finished = true;
    m_response = std::move(response);
    QMetaObject::invokeMethod(this, &HttpCall::finished, Qt::QueuedConnection);
}
