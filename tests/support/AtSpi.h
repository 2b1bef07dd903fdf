#pragma once

// What a screen reader sees of this process: a Python script with pyatspi
// reads and drives the application over the accessibility bus (AT-SPI).
// Needs an AT-SPI bus in the D-Bus session (at-spi2-core starts one on
// demand) and Qt's bridge switched on before the application is made:
// call enableBridge() from a namespace-scope initialiser.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <optional>

namespace AtSpi {

inline bool enableBridge()
{
    return qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

// Put before every script: `app` is this process's accessible application,
// `find(node, role, name)` the first showing descendant with that role name
// ("push button", "list item", ...) and name (None: any), `act(node, name)`
// runs the action of that name and `say(...)` prints a line for the test.
inline const char *prelude()
{
    return R"PY(
import sys, time, pyatspi

def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.get_process_id() == pid:
            return child
    return None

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
    for i in range(actions.nActions):
        if actions.getName(i) == name:
            return actions.doAction(i)
    raise LookupError('no action %r among %r' % (name, [actions.getName(i) for i in range(actions.nActions)]))

def say(*parts):
    print('|'.join(str(p) for p in parts), flush=True)

app = None
for attempt in range(100):
    app = application(PID)
    if app is not None:
        break
    time.sleep(0.1)
if app is None:
    sys.exit('the application is not on the accessibility bus')
)PY";
}

// Runs `script` after the prelude with the system's Python (pyatspi is a
// Debian package of it), keeping this process's event loop running so the
// application answers. Its standard output, or nothing with `error` set.
inline std::optional<QString> run(const QString &script, QString *error, int timeoutMs = 30000)
{
    QProcess python;
    python.setProgram(QStringLiteral("/usr/bin/python3"));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    python.setArguments({QStringLiteral("-c"), QStringLiteral("PID = ") + pid + QString::fromUtf8(prelude()) + script});
    // An event loop of its own answers each call of the script at once.
    QEventLoop loop;
    QObject::connect(&python, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&python, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    python.start();
    loop.exec();
    if (python.state() != QProcess::NotRunning || python.error() == QProcess::FailedToStart) {
        *error = QStringLiteral("python3 did not run or did not end");
        return std::nullopt;
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return std::nullopt;
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace AtSpi
