#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// Listens for the HTTP front end and turns away a request whose body would be
// too large before the front end buffers it: the request line and headers are
// read as they arrive, and a declared length above the path's limit is
// answered 413 and the connection closed. A body without a declared length
// (chunked) gets 411, a header block above 64 KiB gets 431.
class DevCloudTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // The largest body accepted for a request path.
    using BodyLimit = std::function<qint64(const QByteArray &path)>;
    explicit DevCloudTcpServer(BodyLimit limit, QObject *parent = nullptr);

    static constexpr qint64 maxHeaderBytes = 64 * 1024;

protected:
    void incomingConnection(qintptr handle) override;

private:
    BodyLimit m_limit;
};
