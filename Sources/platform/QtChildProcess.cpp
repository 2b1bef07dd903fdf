#include "QtChildProcess.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QtChildProcess::QtChildProcess(QObject *parent) : ChildProcess(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own, so that terminate() reaches every process the
    // program starts, also those that never touch its output.
    m_process.setChildProcessModifier([] { ::setsid(); });
    connect(&m_process, &QProcess::readyRead, this, &QtChildProcess::forwardOutput);
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Whatever is still buffered belongs before the exit.
        forwardOutput();
        endRun(Removal::InBackground);
        Q_EMIT exited(status == QProcess::NormalExit ? code : -1);
    });
}

QtChildProcess::~QtChildProcess()
{
    disconnect(&m_process, nullptr, this, nullptr);
    if (isRunning()) {
        if (m_group > 0)
            ::kill(pid_t(-m_group), SIGKILL);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Done before this returns: the application may be quitting.
    endRun(Removal::Now);
}

bool QtChildProcess::start(const ProcessLaunch &launch, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!launch.scratchFolder.isEmpty()) {
        // Made here and never taken over: only a folder of this run is ever removed.
        if (::mkdir(QFile::encodeName(launch.scratchFolder).constData(), 0700) != 0)
            return fail(QStringLiteral("无法创建临时文件夹：") + SystemErrorText::reason(errno));
        m_scratchFolder = launch.scratchFolder;
    }
    m_process.setProgram(launch.program);
    m_process.setArguments(launch.arguments);
    m_process.setWorkingDirectory(launch.workingDirectory);
    // Read-only: the program gets no input to wait for.
    m_process.start(QIODevice::ReadOnly);
    if (m_process.waitForStarted(-1)) {
        m_group = m_process.processId();
        return true;
    }
    endRun(Removal::Now);
    // Qt says which call failed ("chdir: ...", "execvp: ...") in English.
    const QString systemText = m_process.errorString();
    const QString why = SystemErrorText::reasonFromText(systemText);
    if (systemText.startsWith(QLatin1String("chdir:")))
        return fail(QStringLiteral("无法进入文件夹“%1”：%2").arg(launch.workingDirectory, why));
    return fail(QStringLiteral("无法启动“%1”：%2").arg(QFileInfo(launch.program).fileName(), why));
}

bool QtChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void QtChildProcess::terminate()
{
    // Never 0 here: kill(0, ...) would reach this application's own group.
    if (isRunning() && m_group > 0)
        ::kill(pid_t(-m_group), SIGTERM);
}

void QtChildProcess::endRun(Removal removal)
{
    // The program has ended (or is being killed): nothing it started may go
    // on writing into a folder that is about to go.
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
    m_group = 0;
    const QString folder = std::exchange(m_scratchFolder, QString());
    if (folder.isEmpty())
        return;
    // A cancelled download can leave thousands of fragments: off the main thread.
    if (removal == Removal::InBackground)
        QThreadPool::globalInstance()->start([folder] { QDir(folder).removeRecursively(); });
    else
        QDir(folder).removeRecursively();
}

void QtChildProcess::forwardOutput()
{
    const QByteArray bytes = m_process.readAll();
    if (!bytes.isEmpty())
        Q_EMIT outputReceived(bytes);
}
