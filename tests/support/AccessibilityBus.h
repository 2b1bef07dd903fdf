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
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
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
    // meanwhile: it answers the script's questions about its widgets, each
    // at once.
    static ScriptResult runScript(const QString &script, const QStringList &arguments = {}, int timeoutMs = 60000)
    {
        ScriptResult result;
        QProcess python;
        QEventLoop loop;
        QObject::connect(&python, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&python, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        python.start(pythonProgram(), QStringList{QStringLiteral("-c"), script} + arguments);
        if (python.state() != QProcess::NotRunning)
            loop.exec();
        result.finished = python.state() == QProcess::NotRunning;
        if (!result.finished) {
            python.kill();
            python.waitForFinished();
        }
        result.exitCode = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
        result.output = python.readAllStandardOutput();
        result.errors = python.readAllStandardError();
        return result;
    }

    // Python to put before a script that works on this process (its id as
    // the first argument): `app` is its accessible application; `find(node,
    // role, name)` the first showing descendant with that role name ("push
    // button", "list item", ...) and, unless None, that name; `act(node,
    // name)` runs the action of that name.
    static QString scriptPrelude()
    {
        return QStringLiteral(R"PY(
import sys, time, pyatspi

def find(node, role, name=None):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if child.getRoleName() == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None

def act(node, name):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if name not in names:
        raise LookupError('no action %r among %r' % (name, names))
    return actions.doAction(names.index(name))

# The process joins the bus a moment after it starts.
app = None
deadline = time.time() + 40
while app is None and time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.get_process_id() == int(sys.argv[1]):
            app = child
    if app is None:
        time.sleep(0.2)
if app is None:
    sys.exit('the application is not on the accessibility bus')
)PY");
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
