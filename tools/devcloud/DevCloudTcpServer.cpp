/*
 * Sits between the listening socket and the HTTP front end and refuses oversized requests early.
 * Each accepted socket gets its own RequestWatch, which looks at arrivals first through peek(), so
 * the bytes stay there for the front end. The watch alternates between collecting a header block
 * and counting off the declared body, and carries that state from one arrival to the next. On a
 * verdict other than Pass the front end is cut off from the socket, and a complete refusal is
 * written before it closes.
 */
#include "DevCloudTcpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <memory>

namespace {

// Follows the requests of one connection through the bytes as they arrive,
// without taking them: the front end reads them after us.
struct RequestWatch
{
    enum class Verdict { Pass, TooLarge, LengthRequired, HeadersTooLarge };

    QByteArray headers; // of the request being read
    qint64 bodyLeft = 0; // of the request whose body is arriving

    Verdict take(const QByteArray &chunk, const DevCloudTcpServer::BodyLimit &limit)
    {
        qsizetype at = 0;
        while (at < chunk.size()) {
            // Body bytes are only counted: with 100 left, a chunk of 130 skips 100 and the other
            // 30 start the next request's headers.
            if (bodyLeft > 0) {
                const qint64 n = qMin<qint64>(bodyLeft, chunk.size() - at);
                bodyLeft -= n;
                at += n;
                continue;
            }
            // Only the new bytes are searched, plus the three before them.
            const qsizetype before = headers.size();
            headers += chunk.mid(at);
            // The blank line that ends the headers may be split over two arrivals.
            const qsizetype end = headers.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
            if (end < 0)
                return headers.size() > DevCloudTcpServer::maxHeaderBytes ? Verdict::HeadersTooLarge : Verdict::Pass;
            if (end + 4 > DevCloudTcpServer::maxHeaderBytes)
                return Verdict::HeadersTooLarge;
            const Verdict v = judge(headers.left(end), limit);
            if (v != Verdict::Pass)
                return v;
            headers.clear();
            // Only the part that came with this chunk is skipped: with 50 bytes held before and
            // the terminator at 80, that is 84 - 50 = 34.
            at += end + 4 - before;
        }
        return Verdict::Pass;
    }

    Verdict judge(const QByteArray &head, const DevCloudTcpServer::BodyLimit &limit)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QByteArray path = requestLine.value(1);
        if (const qsizetype q = path.indexOf('?'); q >= 0)
            path.truncate(q);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Without a declared length there is nothing to compare with the limit or to count off
            // later.
            if (name == "transfer-encoding")
                return Verdict::LengthRequired;
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                // Text, a negative number or one too big for 64 bits fails here; with no such
                // header at all, length stays 0.
                if (!ok || length < 0)
                    return Verdict::LengthRequired;
            }
        }
        if (length > limit(path))
            return Verdict::TooLarge;
        bodyLeft = length;
        return Verdict::Pass;
    }
};

QByteArray refusal(int status, const char *reason, const char *code)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QLatin1String(code)}})
                                .toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

DevCloudTcpServer::DevCloudTcpServer(BodyLimit limit, QObject *parent) : QTcpServer(parent), m_limit(std::move(limit))
{
}

void DevCloudTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // Connected before the front end sees the socket, so this runs first on every arrival.
    auto watch = std::make_shared<RequestWatch>();
    // The lambda's shared pointer keeps the watch alive as long as this connection to readyRead.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, watch] {
        const RequestWatch::Verdict v = watch->take(socket->peek(socket->bytesAvailable()), m_limit);
        if (v == RequestWatch::Verdict::Pass)
            return;
        // The front end gets nothing more of this connection; what the client
        // still sends is read and dropped until the answer is out.
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // Input left unread at close could reset the connection and lose the refusal.
        socket->readAll();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        switch (v) {
        case RequestWatch::Verdict::TooLarge:
            socket->write(refusal(413, "Payload Too Large", "payload_too_large"));
            break;
        case RequestWatch::Verdict::LengthRequired:
            socket->write(refusal(411, "Length Required", "length_required"));
            break;
        default:
            socket->write(refusal(431, "Request Header Fields Too Large", "headers_too_large"));
            break;
        }
        // Closes only after the pending refusal has been written.
        socket->disconnectFromHost();
    });
    // An override of this method has to queue the socket itself; otherwise the front end would not
    // receive it.
    addPendingConnection(socket);
}
