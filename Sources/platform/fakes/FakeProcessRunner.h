#pragma once

#include "ProcessRunner.h"

#include <QList>
#include <QPointer>

// A program that the test drives: it writes what the test says and exits
// when told. terminate() only records the request, like a program that
// takes a while to stop.
class FakeChildProcess : public ChildProcess
{
    Q_OBJECT
public:
    using ChildProcess::ChildProcess;

    bool isRunning() const override { return running; }
    void terminate() override { ++terminateRequests; }

    void write(const QByteArray &bytes) { Q_EMIT outputReceived(bytes); }
    // `saved`: the files the run left, as moved out of its scratch folder.
    void exit(int status, const QList<SavedFile> &saved = {}, const QString &saveError = {})
    {
        running = false;
        Q_EMIT exited(ProcessExit{status, saved, saveError, {}});
    }

    QString program;
    QStringList arguments;
    QString workingDirectory;
    QByteArray scratchFolder; // named only: nothing is made on disk
    bool running = true;
    int terminateRequests = 0;
};

// Records every start; `launchError` makes the next starts fail. Nothing runs
// and nothing is made on disk.
class FakeProcessRunner : public ProcessRunner
{
    Q_OBJECT
public:
    using ProcessRunner::ProcessRunner;

    ChildProcess *start(const ProcessLaunch &launch, QString *error) override
    {
        if (!launchError.isEmpty()) {
            if (error)
                *error = launchError;
            return nullptr;
        }
        auto *process = new FakeChildProcess(this);
        process->program = launch.program;
        process->arguments = launch.arguments;
        process->workingDirectory = launch.workingDirectory;
        process->scratchFolder = launch.scratchFolder;
        started.append(process);
        return process;
    }

    FakeChildProcess *last() const { return started.isEmpty() ? nullptr : started.last().data(); }

    QList<QPointer<FakeChildProcess>> started;
    QString launchError;
};
