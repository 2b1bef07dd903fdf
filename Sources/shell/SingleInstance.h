#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One running copy per user: a lock file in the data root, taken before any
// store exists. A second copy asks the first, over a local socket beside the
// lock, to bring its window forward, and then gives up.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `dataRoot` is the product folder; it is created when missing.
    explicit SingleInstance(const QString &dataRoot, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one running copy. False when another
    // copy holds the lock (it has been asked to come forward; errorString()
    // is empty) or the lock cannot be taken (errorString() says why).
    bool acquire();
    QString errorString() const { return m_error; }

    QString lockFilePath() const;
    QString serverName() const;

Q_SIGNALS:
    // Another launch asked this copy to show itself.
    void activationRequested();

private:
    void listen();
    void notifyRunningCopy();

    QString m_dataRoot;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
