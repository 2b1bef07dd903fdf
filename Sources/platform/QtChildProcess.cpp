#include "QtChildProcess.h"

#include "GroupReaper.h"
#include "HelperPrograms.h"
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

// Tells `to` (or nobody, when -1) why the program cannot start, and ends
// this process. Only calls that are safe after a fork.
[[noreturn]] void failStart(int to, int code)
{
    if (to >= 0)
        (void)!::write(to, &code, sizeof code);
    ::_exit(127);
}

// Runs in a process forked from the program before it starts (a child of
// the program, in its group) and becomes the group reaper (GroupReaper.h),
// a program of its own, so that no kill of this application by its name or
// its executable reaches it. `started` (close-on-exec) closes with that
// exec; when the exec fails, the reason goes into it instead. Only calls
// that are safe after a fork; it holds none of the application's handles,
// so neither its pipes nor the live mark of a scratch folder.
[[noreturn]] void becomeReaper(pid_t program, const char *reaper, int started)
{
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    if (started > 0)
        ::close_range(0, unsigned(started) - 1, 0);
    ::close_range(unsigned(started) + 1, ~0U, 0);
    // Before the reaper starts, so that no end of the program goes unseen.
    // A stop request (SIGTERM to the group) leaves it waiting for the program.
    ::prctl(PR_SET_PDEATHSIG, SIGUSR2);
    if (::getppid() != program)
        failStart(started, ESRCH);
    char number[24];
    char *digit = number + sizeof number;
    *--digit = '\0';
    for (pid_t rest = program; rest > 0; rest /= 10)
        *--digit = char('0' + rest % 10);
    char *const arguments[] = {const_cast<char *>(GroupReaper::name), digit, nullptr};
    char *const environment[] = {nullptr};
    ::execve(reaper, arguments, environment);
    failStart(started, errno);
}

// Reads the reason a start failed, as failStart() wrote it; 0 when the
// other end closed without one.
int readFailure(int from)
{
    int code = 0;
    ssize_t got;
    while ((got = ::read(from, &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return 0;
    return got == ssize_t(sizeof code) && code != 0 ? code : EIO;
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
    const QString reaperName = QString::fromLatin1(GroupReaper::name);
    const QByteArray reaper = HelperPrograms::path(GroupReaper::name);
    if (reaper.isEmpty())
        return fail(QStringLiteral("无法启动“%1”：找不到本程序所在的文件夹").arg(reaperName));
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
    // to the thread that forks it, which is this one (the main thread), and
    // it starts only once the reaper runs beside it under its own name.
    // Without one it does not start: nothing else would end what it starts
    // when the application is killed by its name.
    const pid_t application = ::getpid();
    int failed[2];
    if (::pipe2(failed, O_CLOEXEC) != 0) {
        const int code = errno;
        removeScratchFolder(Removal::Now);
        return fail(QStringLiteral("无法启动“%1”：%2").arg(QFileInfo(launch.program).fileName(),
                                                          SystemErrorText::reason(code)));
    }
    const int report = failed[1];
    m_process.setChildProcessModifier([folder, application, reaper, report] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != application)
            ::_exit(127);
        const pid_t program = ::getpid();
        // The pipe's end closes when the reaper's exec does.
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0)
            failStart(report, errno);
        const pid_t forked = ::_Fork();
        if (forked < 0)
            failStart(report, errno);
        if (forked == 0)
            becomeReaper(program, reaper.constData(), started[1]);
        ::close(started[1]);
        if (const int code = readFailure(started[0]))
            failStart(report, code);
        ::close(started[0]);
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
    ::close(report);
    const bool started = m_process.waitForStarted(-1);
    // Once the program runs (or has failed to), nothing holds the other end
    // any more: the reaper's reason for not starting, if any, is there.
    const int reaperFailure = readFailure(failed[0]);
    ::close(failed[0]);
    if (started && reaperFailure != 0) {
        disconnect(&m_process, &QProcess::finished, this, nullptr);
        m_process.waitForFinished(-1);
        removeScratchFolder(Removal::Now);
        return fail(QStringLiteral("无法启动“%1”：%2").arg(reaperName, SystemErrorText::reason(reaperFailure)));
    }
    if (started) {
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
