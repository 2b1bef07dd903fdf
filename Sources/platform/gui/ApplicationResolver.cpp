/*
 * Turns what a window tells about itself into an application's identifier and name. fromWindow()
 * hands this process's own windows to currentProcess(); for others it takes the executable's name
 * from /proc to help find a desktop file, and fills what is still empty from the window.
 */
#include "ApplicationResolver.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

ApplicationResolver::ApplicationResolver(QStringList applicationFolders)
    : m_desktop(std::move(applicationFolders))
{
}

QString ApplicationResolver::executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString target = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    // Another user's process: its exe link is closed to us, its name is not.
    QFile comm(proc + QStringLiteral("comm"));
    // The kernel ends this name with a newline, hence the trim, and cuts it to 15 characters, so a
    // longer program name comes back shortened.
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return {};
}

RunningApplication ApplicationResolver::currentProcess()
{
    RunningApplication app;
    app.bundleIdentifier = BuildConfig::bundleId();
    if (const auto desktop = m_desktop.find(app.bundleIdentifier); desktop && !desktop->name.isEmpty())
        app.localizedName = desktop->name;
    else
        app.localizedName = QGuiApplication::applicationDisplayName();
    app.processId = QCoreApplication::applicationPid();
    app.isCurrentProcess = true;
    return app;
}

RunningApplication ApplicationResolver::fromWindow(const X11Windows::WindowClass &window)
{
    if (window.pid != 0 && qint64(window.pid) == QCoreApplication::applicationPid())
        return currentProcess();

    // Empty when the window gives no pid or the process has already ended; the instance name then
    // takes its place in the search.
    QString executable = executableOf(window.pid);
    if (executable.isEmpty())
        executable = window.instance;
    RunningApplication app;
    app.processId = window.pid;
    if (const auto desktop = m_desktop.findForWindow(window.className, window.instance, executable)) {
        app.bundleIdentifier = desktop->id;
        app.localizedName = desktop->name;
    }
    // Identifier and name fall back separately: class "Foo" without a desktop file gives "Foo" for
    // both, while a desktop file without a name keeps its id and gets "Foo" as name only.
    const QString fallback = !window.className.isEmpty() ? window.className : executable;
    if (app.bundleIdentifier.isEmpty())
        app.bundleIdentifier = fallback;
    if (app.localizedName.isEmpty())
        app.localizedName = fallback;
    return app;
}

std::optional<QString> ApplicationResolver::displayName(const QString &bundleIdentifier)
{
    const auto desktop = m_desktop.find(bundleIdentifier);
    if (!desktop || desktop->name.isEmpty())
        return std::nullopt;
    return desktop->name;
}
