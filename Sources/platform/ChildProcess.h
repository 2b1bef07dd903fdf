#pragma once

#include "SavedFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

// How a run ended.
struct ProcessExit
{
    int status = 0; // non-zero also when the program was killed by a signal
    // After a run that ended with status 0 and that nobody asked to stop:
    // the files it left in its scratch folder, as moved out of it.
    QList<SavedFile> saved;
    // Why a file it left could not be moved out (in Chinese); empty when none failed.
    QString saveError;
    // The folder they were moved into, as its path is now (it may have been
    // renamed during the run), exactly (see FileUrl.h); empty when none was saved.
    QUrl savedFolder;
};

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
    // process group), and kills the group a few seconds later if any of it
    // still runs. Whatever the run then ends with, it saves no file.
    virtual void terminate() = 0;

Q_SIGNALS:
    // Raw bytes as they arrive, in order; never empty.
    void outputReceived(const QByteArray &bytes);
    // After every byte of output has been delivered, whatever the program
    // started has been stopped and its finished files have been moved out;
    // its scratch folder is on its way out.
    void exited(const ProcessExit &exit);
};
