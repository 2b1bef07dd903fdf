#pragma once

#include "HttpTransport.h"

class QNetworkAccessManager;

// One QNetworkAccessManager for the whole program. Never answers from a
// cache and never carries headers across a redirect to another origin.
class QtHttpTransport : public HttpTransport
{
public:
    QtHttpTransport();
    ~QtHttpTransport() override;
    HttpCall *send(const HttpRequest &request) override;

private:
    QNetworkAccessManager *m_manager;
};
