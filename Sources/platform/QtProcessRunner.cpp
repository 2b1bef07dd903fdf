/*
 * Launches processes as children of the runner until they exit.
 */
#include "QtProcessRunner.h"

#include "QtChildProcess.h"

ChildProcess *QtProcessRunner::start(const ProcessLaunch &launch, QString *error)
{
    auto *process = new QtChildProcess(this);
    if (!process->start(launch, error)) {
        delete process;
        return nullptr;
    }
    // Deferred: the process is still running its own code while emitting.
    connect(process, &ChildProcess::exited, process, &QObject::deleteLater);
    return process;
}
