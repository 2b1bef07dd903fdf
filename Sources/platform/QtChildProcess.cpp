#include "QtChildProcess.h"

#include "BuildConfig.h"
#include "GroupReaper.h"
#include "ScratchFolder.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {

// Runs in a process forked from the program before it starts (a child of
// the program, in its group) and becomes the group reaper (GroupReaper.h):
// a program of its own, so that no kill of this application by its name or
// its executable reaches it; where that program cannot be started, this
// fork reaps itself, under the reaper's name. `started` (close-on-exec, or
// -1) is closed once it is the reaper or reaps. Only calls that are safe
// after a fork; it holds none of the application's handles, so neither its
// pipes nor the live mark of a scratch folder.
[[noreturn]] void watchGroup(pid_t program, const char *reaper, int started)
{
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    if (started < 0) {
        ::close_range(0, ~0U, 0);
    } else {
        if (started > 0)
            ::close_range(0, unsigned(started) - 1, 0);
        ::close_range(unsigned(started) + 1, ~0U, 0);
    }
    // Before the reaper starts, so that no end of the program goes unseen.
    // A stop request (SIGTERM to the group) leaves it waiting for the program.
    ::prctl(PR_SET_PDEATHSIG, SIGUSR2);
    if (::getppid() == program) {
        char number[24];
        char *digit = number + sizeof number;
        *--digit = '\0';
        for (pid_t rest = program; rest > 0; rest /= 10)
            *--digit = char('0' + rest % 10);
        char *const arguments[] = {const_cast<char *>(GroupReaper::name), digit, nullptr};
        char *const environment[] = {nullptr};
        ::execve(reaper, arguments, environment);
    }
    ::prctl(PR_SET_NAME, GroupReaper::name);
    if (started >= 0)
        ::close(started);
    GroupReaper::reapAfter(program);
}

} // namespace

QtChildProcess::QtChildProcess(QObject *parent) : ChildProcess(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &QtChildProcess::forwardOutput);
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Whatever is still buffered belongs before the exit.
        forwardOutput();
        // Nothing the program started may still be writing to the files.
        stopGroup();
        ProcessExit exit;
        exit.status = status == QProcess::NormalExit ? code : -1;
        if (m_scratchFolder && exit.status == 0 && !m_stopRequested)
            exit.saved = m_scratchFolder->moveFilesOut(&exit.saveError);
        if (!exit.saved.isEmpty())
            exit.savedFolder = exit.saved.first().url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        removeScratchFolder(Removal::InBackground);
        Q_EMIT exited(exit);
    });
}

QtChildProcess::~QtChildProcess()
{
    disconnect(&m_process, nullptr, this, nullptr);
    // Everything the program started goes, whether or not it still runs itself.
    stopGroup();
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Done before this returns: the application may be quitting.
    removeScratchFolder(Removal::Now);
}

bool QtChildProcess::start(const ProcessLaunch &launch, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    int folder = -1;
    if (!launch.scratchFolder.isEmpty()) {
        QString why;
        m_scratchFolder = ScratchFolder::create(launch.scratchFolder, &why);
        if (!m_scratchFolder)
            return fail(QStringLiteral("无法创建临时文件夹：") + why);
        folder = m_scratchFolder->handle();
    } else {
        m_process.setWorkingDirectory(launch.workingDirectory);
    }
    // A session of its own, so that terminate() reaches every process the
    // program starts, also those that never touch its output. It enters its
    // scratch folder through the handle kept since the folder was made, so
    // whatever has taken the folder's name since is never where it works.
    // The program ends with this application too, however it ends: tied
    // to the thread that forks it, which is this one (the main thread).
    const pid_t application = ::getpid();
    const QByteArray reaper = QFile::encodeName(BuildConfig::downloadReaper());
    m_process.setChildProcessModifier([folder, application, reaper] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != application)
            ::_exit(127);
        const pid_t program = ::getpid();
        // The program starts only once the reaper is in place under its own
        // name: the pipe's end closes when the reaper's exec does.
        int started[2];
        const bool waits = ::pipe2(started, O_CLOEXEC) == 0;
        if (::_Fork() == 0)
            watchGroup(program, reaper.constData(), waits ? started[1] : -1);
        if (waits) {
            ::close(started[1]);
            char byte;
            while (::read(started[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(started[0]);
        }
        if (folder >= 0 && ::fchdir(folder) != 0) {
            static const char message[] = "ERROR: 无法进入临时文件夹\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(127);
        }
    });
    m_process.setProgram(launch.program);
    m_process.setArguments(launch.arguments);
    // Read-only: the program gets no input to wait for.
    m_process.start(QIODevice::ReadOnly);
    if (m_process.waitForStarted(-1)) {
        m_group = m_process.processId();
        // Folders of runs whose program died with the application: may be
        // many, with many files.
        if (m_scratchFolder && !launch.scratchFolderNames.pattern().isEmpty()) {
            std::shared_ptr<ScratchFolder> folder = m_scratchFolder;
            QThreadPool::globalInstance()->start(
                [folder, names = launch.scratchFolderNames] { folder->removeAbandonedBeside(names); });
        }
        return true;
    }
    removeScratchFolder(Removal::Now);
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
    if (!isRunning() || m_group <= 0)
        return;
    m_stopRequested = true;
    ::kill(pid_t(-m_group), SIGTERM);
    // A program that ignores the request, or is stuck, goes all the same;
    // once it has been seen ending its group is gone (m_group is 0).
    QTimer::singleShot(stopGraceMs, this, [this] { stopGroup(); });
}

void QtChildProcess::stopGroup()
{
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
    m_group = 0;
}

void QtChildProcess::removeScratchFolder(Removal removal)
{
    std::shared_ptr<ScratchFolder> folder = std::exchange(m_scratchFolder, nullptr);
    if (!folder)
        return;
    // A cancelled download can leave thousands of fragments: off the main thread.
    if (removal == Removal::InBackground)
        QThreadPool::globalInstance()->start([folder] { folder->remove(); });
    else
        folder->remove();
}

void QtChildProcess::forwardOutput()
{
    const QByteArray bytes = m_process.readAll();
    if (!bytes.isEmpty())
        Q_EMIT outputReceived(bytes);
}
