#pragma once

#include "ProcessRunner.h"

// Runs programs with QProcess. Lives as long as the application: the
// processes stay here until they exit, and those still running when it goes
// are killed with what they started.
class QtProcessRunner : public ProcessRunner
{
    Q_OBJECT
public:
    using ProcessRunner::ProcessRunner;

    ChildProcess *start(const ProcessLaunch &launch, QString *error) override;
};
