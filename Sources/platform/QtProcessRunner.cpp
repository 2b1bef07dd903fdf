#include "QtProcessRunner.h"

#include "QtChildProcess.h"

ChildProcess *QtProcessRunner::start(const QString &program, const QStringList &arguments, QString *error)
{
    auto *process = new QtChildProcess(this);
    if (!process->start(program, arguments, error)) {
        delete process;
        return nullptr;
    }
    connect(process, &ChildProcess::exited, process, &QObject::deleteLater);
    return process;
}
