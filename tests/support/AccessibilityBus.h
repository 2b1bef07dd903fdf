#pragma once

// What a screen reader sees: an accessibility (AT-SPI) bus of the test's own,
// on which Qt publishes this process's widgets, and python scripts that read
// and drive them through pyatspi, as assistive technology does.
//
// The bus hangs off a private D-Bus session, so nothing else of the suite
// (which shares one session and one X display) is published on it or finds
// it. Start it before the application object: Qt looks for the bus when the
// application starts.
#include "ChildServer.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

class AccessibilityBus
{
public:
    // Starts the session bus (DBUS_SESSION_BUS_ADDRESS now names it), starts
    // the accessibility bus launcher on it and waits until it answers, and
    // asks Qt to publish this process there. Empty when all is in place;
    // else why not. The launcher and its bus end with the session.
    QByteArray start()
    {
        // Without a display the launcher leaves no bus address on the shared
        // X screen, where every other Qt program would find it.
        const QByteArray address = m_session.start("dbus-daemon", {"--session", "--nofork", "--print-address=%fd"},
                                                   {"DISPLAY", "WAYLAND_DISPLAY"});
        if (address.isEmpty())
            return "cannot start dbus-daemon";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

        // Asking the launcher for the bus starts it (D-Bus activation). No
        // Qt here: the application object does not exist yet.
        const pid_t ask = ::fork();
        if (ask < 0)
            return "no fork";
        if (ask == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::execlp("dbus-send", "dbus-send", "--session", "--print-reply", "--reply-timeout=30000",
                     "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (::waitpid(ask, &status, 0) != ask || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "no accessibility bus launcher answers (at-spi2-core)";
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        return {};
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
    ChildServer m_session;
};

// main() for a Qt Test class whose widgets are read over the accessibility
// bus, run in an `Application` (QApplication for widgets) on the X display
// of the suite.
#define MIRELO_ACCESSIBILITY_TEST_MAIN(TestClass, Application)                                   \
    MIRELO_TEST_MAIN_AFTER(TestClass, Application, AccessibilityBus)
