#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One running copy per user: a lock file in the data root, taken before any
// store exists. A second copy asks the first, over a local socket beside the
// lock, to bring its window forward, and gives up once it says it has. A
// copy that is quitting answers no more: the new one then waits for the lock
// and runs in its place.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `dataRoot` is the product folder; it is created when missing.
    explicit SingleInstance(const QString &dataRoot, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one running copy, also after waiting
    // (with no window, about as long as a quit may take) for a quitting copy
    // to end. False when another copy holds the lock and took the request to
    // come forward (errorString() is empty), or the lock cannot be taken
    // (errorString() says why, also when its holder neither answers nor ends).
    bool acquire();
    QString errorString() const { return m_error; }

    // For the quit: from now on another launch waits for this copy to end.
    void stopAnswering();

    QString lockFilePath() const;
    QString serverName() const;

Q_SIGNALS:
    // Another launch asked this copy to show itself.
    void activationRequested();

private:
    enum class Answer {
        shown, // the running copy came forward
        taken, // it took the request and closed without saying so (an older version, or it began to quit)
        none, // nobody listens: the copy holding the lock is quitting
    };

    void listen();
    Answer askRunningCopy(const QDeadlineTimer &deadline);
    bool lockHeldByAnotherCopy();

    QString m_dataRoot;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
