#pragma once

#include "HttpTransport.h"

class QNetworkAccessManager;

// One QNetworkAccessManager for the whole program. Never answers from a
// cache and, unless a request allows it, never follows a redirect to
// another origin (headers would go with it).
class QtHttpTransport : public HttpTransport
{
public:
    QtHttpTransport();
    ~QtHttpTransport() override;
    HttpCall *send(const HttpRequest &request) override;

private:
    QNetworkAccessManager *m_manager;
};
