#pragma once

// What a screen reader sees: an accessibility (AT-SPI) bus of the test's own,
// on which Qt publishes this process's widgets, and python scripts that read
// and drive them through pyatspi, as assistive technology does.
//
// The bus hangs off a private D-Bus session, so nothing else of the suite
// (which shares one session and one X display) is published on it or finds
// it. Start it before the application object: Qt looks for the bus when the
// application starts.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class AccessibilityBus
{
public:
    AccessibilityBus() = default;
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;
    // Ends the session; at-spi2-core's launcher and its bus end with it.
    ~AccessibilityBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the session bus (DBUS_SESSION_BUS_ADDRESS now names it), starts
    // the accessibility bus launcher on it and waits until it answers, and
    // asks Qt to publish this process there. False, with `error` set, when
    // one of them cannot be started.
    bool start(QByteArray *error)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return fail(error, "no pipe");
        m_pid = ::fork();
        if (m_pid < 0)
            return fail(error, "no fork");
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test
            ::close(fds[0]);
            // Without a display the launcher leaves no bus address on the
            // shared X screen, where every other Qt program would find it.
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            const QByteArray fd = "--print-address=" + QByteArray::number(fds[1]);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", fd.constData(),
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray address;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            address.append(c);
        ::close(fds[0]);
        if (address.isEmpty())
            return fail(error, "dbus-daemon did not start");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

        // Asking the launcher for the bus starts it (D-Bus activation). No
        // Qt here: the application object does not exist yet.
        const pid_t ask = ::fork();
        if (ask < 0)
            return fail(error, "no fork");
        if (ask == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::execlp("dbus-send", "dbus-send", "--session", "--print-reply", "--reply-timeout=30000",
                     "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (::waitpid(ask, &status, 0) != ask || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return fail(error, "no accessibility bus launcher answers (at-spi2-core)");
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        return true;
    }

    // What a script printed, and how it ended.
    struct ScriptResult
    {
        bool finished = false; // false: it ran out of time and was killed
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };

    // Runs python `script` with `arguments` (sys.argv[1:]) and the system's
    // python, where pyatspi lives. This process's event loop keeps running
    // meanwhile: it answers the script's questions about its widgets.
    static ScriptResult runScript(const QString &script, const QStringList &arguments = {}, int timeoutMs = 60000)
    {
        ScriptResult result;
        QProcess python;
        python.start(pythonProgram(), QStringList{QStringLiteral("-c"), script} + arguments);
        result.finished = QTest::qWaitFor([&] { return python.state() == QProcess::NotRunning; }, timeoutMs);
        if (!result.finished) {
            python.kill();
            python.waitForFinished();
        }
        result.exitCode = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
        result.output = python.readAllStandardOutput();
        result.errors = python.readAllStandardError();
        return result;
    }

    static QString pythonProgram()
    {
        // Debian's pyatspi belongs to its own python, which may not be the
        // first on PATH.
        const QString system = QStringLiteral("/usr/bin/python3");
        return QFile::exists(system) ? system : QStandardPaths::findExecutable(QStringLiteral("python3"));
    }

private:
    static bool fail(QByteArray *error, const QByteArray &why)
    {
        if (error)
            *error = why;
        return false;
    }

    pid_t m_pid = -1;
};

// main() for a Qt Test class whose widgets are read over the accessibility
// bus, run in an `Application` (QApplication for widgets) on the X display
// of the suite.
#define MIRELO_ACCESSIBILITY_TEST_MAIN(TestClass, Application)                                   \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        AccessibilityBus bus;                                                                   \
        QByteArray error;                                                                       \
        if (!bus.start(&error)) {                                                               \
            std::fprintf(stderr, "cannot start the accessibility bus: %s\n", error.constData()); \
            return 1;                                                                           \
        }                                                                                       \
        int result = 0;                                                                         \
        {                                                                                       \
            Application app(argc, argv);                                                        \
            TestClass test;                                                                     \
            result = QTest::qExec(&test, argc, argv);                                           \
        }                                                                                       \
        return result;                                                                          \
    }
