#include "SingleInstance.h"

#include "AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// Socket paths are short on Linux (108 bytes); a long data root gets a
// hashed name in the runtime folder instead.
constexpr int maxSocketPath = 100;
} // namespace

SingleInstance::SingleInstance(const QString &dataRoot, QObject *parent) : QObject(parent), m_dataRoot(dataRoot) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath() const
{
    return QDir(m_dataRoot).filePath(QStringLiteral("mirelo.lock"));
}

QString SingleInstance::serverName() const
{
    const QString path = QDir(m_dataRoot).filePath(QStringLiteral("mirelo.socket"));
    if (path.toUtf8().size() < maxSocketPath)
        return path;
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("mirelo-") + QString::fromLatin1(hash);
}

bool SingleInstance::acquire()
{
    m_error.clear();
    // Private from the start: the history goes in here, and the lock and socket with it.
    if (!AtomicFile::makePrivateFolder(m_dataRoot)) {
        m_error = QStringLiteral("cannot create the data folder %1").arg(QDir::toNativeSeparators(m_dataRoot));
        return false;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Never stale by age: the first copy runs for days. A lock left by a
    // crashed copy is still taken over (QLockFile checks its pid).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        switch (m_lock->error()) {
        case QLockFile::LockFailedError:
            // Anything but a file in its place is no other copy's lock.
            if (!QFileInfo(lockFilePath()).isFile()) {
                m_error = QStringLiteral("%1 is in the way of the lock file")
                              .arg(QDir::toNativeSeparators(lockFilePath()));
                break;
            }
            notifyRunningCopy();
            break;
        case QLockFile::PermissionError:
            m_error = QStringLiteral("no permission to create the lock file %1")
                          .arg(QDir::toNativeSeparators(lockFilePath()));
            break;
        default:
            m_error = QStringLiteral("cannot create the lock file %1").arg(QDir::toNativeSeparators(lockFilePath()));
            break;
        }
        m_lock.reset();
        return false;
    }
    listen();
    return true;
}

void SingleInstance::listen()
{
    // We hold the lock, so a socket file left behind is stale.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName()))
        return; // raising from a second launch is a nicety; run without it
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("activate"))
                    Q_EMIT activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::notifyRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(500))
        return;
    socket.write("activate\n");
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
}
