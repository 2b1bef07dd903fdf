#pragma once

#include "AuthError.h"
#include "HttpTransport.h"

#include <QByteArray>
#include <QMetaType>
#include <optional>

// The outcome of one cloud request: the body and response of a 2xx answer,
// or the failure (a transport error exactly as the transport reported it,
// or an AuthError for an answer of the service).
struct AuthResult
{
    // Transport failure, None when the exchange itself worked.
    HttpResponse::Error transportError = HttpResponse::Error::None;
    QString transportErrorString;
    // Set when the service answered with a failure status or no HTTP answer came.
    std::optional<AuthError> authError;

    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool succeeded() const { return transportError == HttpResponse::Error::None && !authError; }
    bool isCancelled() const { return transportError == HttpResponse::Error::Cancelled; }
    bool isTransportFailure() const { return transportError != HttpResponse::Error::None; }
};

Q_DECLARE_METATYPE(AuthResult)
