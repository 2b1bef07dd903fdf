#include "SingleInstance.h"

#include "AccountFileWork.h"
#include "AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
// Socket paths are short on Linux (108 bytes); a long data root gets a
// hashed name in the runtime folder instead.
constexpr int maxSocketPath = 100;

const QByteArray activateRequest = QByteArrayLiteral("activate");
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");
// How long a start waits for a copy that does not answer to let go of the
// lock: a quit's wait for the files, and time for the rest of it.
constexpr std::chrono::milliseconds quitWait = AccountFileWork::quitLimit + std::chrono::seconds(12);
// How often it tries the lock meanwhile.
constexpr std::chrono::milliseconds lockPollInterval{200};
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
    const QDeadlineTimer deadline(quitWait);
    bool taken = false;
    while (!m_lock->tryLock(0)) {
        if (!lockHeldByAnotherCopy()) {
            m_lock.reset();
            return false;
        }
        // A copy that took the request is not asked again: it would come forward each time.
        const Answer answer = taken ? Answer::taken : askRunningCopy(deadline);
        if (answer == Answer::shown) {
            m_lock.reset();
            return false;
        }
        taken = answer == Answer::taken;
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            m_lock->getLockInfo(&pid, nullptr, nullptr);
            // One that took the request may be an older version, which does not answer.
            if (!taken)
                m_error = QStringLiteral("the copy of Mirelo that holds the lock file %1 (process %2) neither answers "
                                         "nor ends")
                              .arg(QDir::toNativeSeparators(lockFilePath()))
                              .arg(pid);
            m_lock.reset();
            return false;
        }
        // Without a window, and without busy waiting: the quit ends within seconds.
        QEventLoop pause;
        QTimer::singleShot(lockPollInterval, &pause, &QEventLoop::quit);
        pause.exec();
    }
    listen();
    return true;
}

bool SingleInstance::lockHeldByAnotherCopy()
{
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        // Anything but a file in its place is no other copy's lock.
        if (QFileInfo(lockFilePath()).isFile())
            return true;
        m_error = QStringLiteral("%1 is in the way of the lock file").arg(QDir::toNativeSeparators(lockFilePath()));
        return false;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("no permission to create the lock file %1")
                      .arg(QDir::toNativeSeparators(lockFilePath()));
        return false;
    default:
        m_error = QStringLiteral("cannot create the lock file %1").arg(QDir::toNativeSeparators(lockFilePath()));
        return false;
    }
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
                if (!socket->canReadLine())
                    return;
                if (socket->readLine().trimmed() != activateRequest) {
                    socket->disconnectFromServer();
                    return;
                }
                // Answered from the next turn of the event loop: once the quit
                // has begun there is none, the connection goes with the server
                // unanswered and the caller waits for the lock instead.
                QMetaObject::invokeMethod(
                    socket,
                    [this, socket] {
                        Q_EMIT activationRequested();
                        socket->write(shownAnswer);
                        socket->disconnectFromServer();
                    },
                    Qt::QueuedConnection);
            });
        }
    });
}

void SingleInstance::stopAnswering()
{
    // Removes the socket file and drops the connections not answered yet.
    delete m_server;
    m_server = nullptr;
}

SingleInstance::Answer SingleInstance::askRunningCopy(const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(500))
        return Answer::none;
    socket.write(activateRequest + '\n');
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(500))
        return Answer::none;
    // The running copy answers from its event loop; this one runs its own
    // meanwhile, so that a copy in the same process can answer too.
    QEventLoop wait;
    connect(&socket, &QLocalSocket::readyRead, &wait, [&] {
        if (socket.canReadLine())
            wait.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &wait, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::errorOccurred, &wait, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()), &wait,
                       &QEventLoop::quit);
    if (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState)
        wait.exec();
    return socket.canReadLine() && socket.readLine() == shownAnswer ? Answer::shown : Answer::taken;
}
