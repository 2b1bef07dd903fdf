#pragma once

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A loopback HTTP server: each path answers with its canned route, whatever
// the method, unknown paths with 404. A stalling route sends its headers and
// then nothing, leaving the connection open until closeStalled(); an endless
// route sends a body without length and never stops by itself; a dripping
// route declares a long body and sends one byte of it every dripIntervalMs.
class LocalHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool stall = false;
        QString location; // answers 302 to here
        bool endless = false;
        bool drip = false;
    };

    QHash<QString, Route> routes;
    QStringList requestedPaths;
    qint64 streamed = 0; // bytes sent by endless routes
    int dripIntervalMs = 100;
    qint64 dripped = 0; // bytes sent by dripping routes

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void serve(const QString &path, int status, const QByteArray &body)
    {
        Route &r = routes[path] = Route();
        r.status = status;
        r.body = body;
    }
    void stall(const QString &path) { (routes[path] = Route()).stall = true; }
    void redirect(const QString &path, const QString &location)
    {
        Route &r = routes[path] = Route();
        r.status = 302;
        r.location = location;
    }
    void endless(const QString &path) { (routes[path] = Route()).endless = true; }
    void drip(const QString &path) { (routes[path] = Route()).drip = true; }

    // Ends every stalled answer by closing its connection.
    void closeStalled()
    {
        for (QTcpSocket *socket : std::as_const(m_stalled)) {
            if (socket)
                socket->abort();
        }
        m_stalled.clear();
    }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        requestedPaths.append(path);
        Route missing;
        missing.status = 404;
        const Route route = routes.value(path, missing);
        if (route.stall) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
            m_stalled.append(socket);
            return;
        }
        if (route.drip) {
            // Never silent long enough for an idle timeout, never done: at most
            // 3,000 bytes, so the loop ends even if no client gives up.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent = 0]() mutable {
                if (socket->state() != QAbstractSocket::ConnectedState || ++sent > 3000) {
                    timer->stop();
                    return;
                }
                dripped += socket->write(" ");
            });
            timer->start(dripIntervalMs);
            return;
        }
        if (route.endless) {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { stream(socket); });
            stream(socket);
            return;
        }
        QByteArray extra;
        if (!route.location.isEmpty())
            extra = "Location: " + route.location.toUtf8() + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Length: "
                      + QByteArray::number(route.body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n"
                      + route.body);
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket *socket)
    {
        // Bounded all the same, so a client that never stops reading cannot
        // keep the test busy for ever.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0
            || streamed >= (qint64(1) << 30))
            return;
        streamed += socket->write(QByteArray(64 * 1024, 'z'));
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_stalled;
};
