#pragma once

// Shared pieces of the account tests: a local cloud service on a free port
// and a keychain service name that no other test run uses.

#include "DevCloudServer.h"
#include "RefusingPort.h" // a port where the service is down

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

// A keychain service name of this process only, so parallel runs never meet.
inline QString testKeychainService(const char *testName)
{
    return QStringLiteral("app.mirelo.test.%1.%2.auth")
        .arg(QLatin1String(testName), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The local cloud service in this process, with cheap password hashing and
// no SMS cool-down unless a test asks for one.
struct LocalCloud
{
    QTemporaryDir dir;
    std::unique_ptr<DevCloudServer> server;

    LocalCloud()
    {
        start();
    }
    bool start()
    {
        server = std::make_unique<DevCloudServer>(dir.path());
        server->setPasswordIterations(1000);
        server->setSmsCooldownSeconds(0);
        return server->listen();
    }
    QUrl url() const { return server->baseUrl(); }
    QList<DevCloudServer::ReceivedRequest> requests(const QString &path) const
    {
        QList<DevCloudServer::ReceivedRequest> out;
        for (const auto &r : server->receivedRequests()) {
            if (r.path == path)
                out.append(r);
        }
        return out;
    }
};
