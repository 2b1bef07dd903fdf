#pragma once

// A loopback port on which nothing listens, held for the helper's lifetime:
// the socket is bound without listen(), so connections are refused and no
// other test can take the port meanwhile (a listener that is opened, read
// and closed again frees its port for anyone).

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

class RefusingPort
{
public:
    RefusingPort()
    {
        // Without address sharing, nobody can bind the port, listening or not.
        m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    bool isValid() const { return m_socket.state() == QAbstractSocket::BoundState && port() != 0; }
    quint16 port() const { return m_socket.localPort(); }
    QUrl url(const QString &path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

private:
    QTcpSocket m_socket;
};
