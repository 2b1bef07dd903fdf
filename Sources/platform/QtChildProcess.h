#pragma once

#include "ChildProcess.h"
#include "ProcessRunner.h"

#include <QProcess>

#include <memory>

class ScratchFolder;

// ChildProcess over QProcess with merged channels, the program leading a
// session (and process group) of its own.
class QtChildProcess : public ChildProcess
{
    Q_OBJECT
public:
    // How long a program asked to stop may take before its group is killed.
    static constexpr int stopGraceMs = 3000;

    explicit QtChildProcess(QObject *parent = nullptr);
    // A program still running is killed with everything it started, and its
    // scratch folder removed without saving anything; nothing is signalled
    // any more.
    ~QtChildProcess() override;

    // Makes the scratch folder, launches and waits until the program runs or
    // has failed to; `error` then says why, in Chinese.
    bool start(const ProcessLaunch &launch, QString *error);

    bool isRunning() const override;
    void terminate() override;

private:
    enum class Removal { Now, InBackground };

    void forwardOutput();
    // Kills what is left of the program's group.
    void stopGroup();
    // Removes the scratch folder with whatever is still in it.
    void removeScratchFolder(Removal removal);

    QProcess m_process;
    qint64 m_group = 0; // the program's process id, which is its group's id
    bool m_stopRequested = false;
    std::shared_ptr<ScratchFolder> m_scratchFolder;
};
