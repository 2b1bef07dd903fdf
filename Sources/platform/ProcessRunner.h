#pragma once

#include "ChildProcess.h"

#include <QByteArray>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What to run and where.
struct ProcessLaunch
{
    QString program;
    QStringList arguments;
    // Empty: the application's own. Not used with a scratch folder.
    QString workingDirectory;
    // Empty: none. The path (as the system names it: bytes, which may not
    // be UTF-8) of a folder made new for this run (never one that exists
    // already) in an existing folder; the program runs inside it. When the
    // program ends with status 0 and was not asked to stop, the files it
    // left there are moved out into the folder that holds it, each under a
    // name not taken there. Then the scratch folder is removed with what is
    // left in it, however the run ended: the program's own exit,
    // terminate(), or the runner going away with the application (then
    // before the runner is gone).
    QByteArray scratchFolder;
    // With a scratch folder: the names (whole) this program gives its
    // scratch folders. Once this run's folder is made, those beside it that
    // no live run holds any more (their program died with the application)
    // are removed in the background; links and files of such a name stay.
    QRegularExpression scratchFolderNames;
};

// Starts external programs directly (no shell: every argument reaches the
// program unchanged), each in a process group of its own so that stopping it
// also stops whatever it started. A program and whatever it started end with
// the application, however it ends (killed by its id or by its name,
// crashed): start them from the main thread, since the system ties a child
// to the thread that forked it. What ends them is the application's own
// helper program, download-reaper (HelperPrograms.h): where it cannot be
// started, no program is.
// The runner owns the processes it starts and keeps them until they exit, so
// they outlive whoever asked for them; the runner itself goes with the
// application, and takes its running processes with it.
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProcessRunner() override = default;

    // The started process, or nullptr with `error` set (in Chinese) when it could not be launched.
    virtual ChildProcess *start(const ProcessLaunch &launch, QString *error) = 0;
};
