#pragma once

#include <QByteArray>
#include <QObject>

// A running external program whose standard output and standard error come
// through one channel. Its runner owns it and deletes it after `exited`, so
// holders keep a QPointer.
class ChildProcess : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChildProcess() override = default;

    virtual bool isRunning() const = 0;
    // Asks the program and every process it started to stop (SIGTERM to its
    // process group); `exited` follows once the program has.
    virtual void terminate() = 0;

Q_SIGNALS:
    // Raw bytes as they arrive, in order; never empty.
    void outputReceived(const QByteArray &bytes);
    // After every byte of output has been delivered and whatever the program
    // started has been stopped; its scratch folder is on its way out. A
    // program killed by a signal reports a non-zero status.
    void exited(int status);
};
