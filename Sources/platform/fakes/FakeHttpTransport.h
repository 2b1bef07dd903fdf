#pragma once

#include "HttpTransport.h"

#include <QIODevice>
#include <QList>
#include <QPointer>
#include <functional>

// Records requests and answers them from a handler (or leaves them pending
// until a test calls respond()). For stores whose tests need no real server.
class FakeHttpTransport : public HttpTransport
{
public:
    class Call : public HttpCall
    {
    public:
        HttpRequest request;
        void abort() override
        {
            HttpResponse r;
            r.error = HttpResponse::Error::Cancelled;
            finish(r);
        }
        // Applies the request's body limit and sink, as the real transport does.
        void respond(HttpResponse r)
        {
            if (r.error == HttpResponse::Error::None && request.maxBodyBytes > 0
                && r.body.size() > request.maxBodyBytes) {
                r.error = HttpResponse::Error::TooLarge;
                r.body.clear();
            } else if (r.error == HttpResponse::Error::None && request.bodySink) {
                if (request.bodySink->write(r.body) != r.body.size())
                    r.error = HttpResponse::Error::SinkWrite;
                r.body.clear();
            }
            finish(r);
        }
    };

    // Returns the response, or nullopt to leave the call pending.
    std::function<std::optional<HttpResponse>(const HttpRequest &)> handler;
    QList<HttpRequest> requests;
    QList<QPointer<Call>> calls;

    HttpCall *send(const HttpRequest &request) override
    {
        requests.append(request);
        auto *call = new Call;
        call->request = request;
        calls.append(call);
        if (handler) {
            if (auto r = handler(request))
                call->respond(*r);
        }
        return call;
    }

    static HttpResponse answer(int status, const QByteArray &body = {})
    {
        HttpResponse r;
        r.isHttp = true;
        r.status = status;
        r.body = body;
        return r;
    }
};
