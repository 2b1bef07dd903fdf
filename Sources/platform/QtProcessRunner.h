#pragma once

#include "ProcessRunner.h"

// Runs programs with QProcess. Lives as long as the application: deleting a
// QProcess kills its program, so the processes stay here until they exit.
class QtProcessRunner : public ProcessRunner
{
    Q_OBJECT
public:
    using ProcessRunner::ProcessRunner;

    ChildProcess *start(const QString &program, const QStringList &arguments, QString *error) override;
};
