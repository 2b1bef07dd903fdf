/*
 * Plays a web server inside the test's own thread and event loop. Bytes from a socket gather in
 * its buffer until the headers are complete; then the path is recorded, looked up in the routes
 * and answered. Routes are read at that moment, so a test can change an answer between two
 * requests, but it must keep the event loop running while it waits.
 */
#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A loopback HTTP server for GET requests: each path answers with its
// canned route, unknown paths with 404. A stalling route sends its headers
// and then nothing, leaving the connection open.
class LocalHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool stall = false;
    };

    QHash<QString, Route> routes;
    // In order of arrival, unknown and stalled paths included.
    QStringList requestedPaths;

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
        // Port 0 lets the system pick a free port, which url() then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void serve(const QString &path, int status, const QByteArray &body) { routes.insert(path, {status, body, false}); }
    void stall(const QString &path) { routes.insert(path, {200, {}, true}); }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // `buffer` refers into this hash, so the request line is copied out before the entry goes.
        m_buffers.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        requestedPaths.append(path);
        const Route route = routes.value(path, Route{404, {}, false});
        if (route.stall) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Length: "
                      + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n" + route.body);
        // Closes only after the pending reply is written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
