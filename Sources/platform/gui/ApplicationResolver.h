#pragma once

#include "DesktopApplications.h"
#include "RunningApplication.h"
#include "X11Windows.h"

// Names a running application the way the rest of the program expects:
// its desktop-file id and localized name when a desktop file matches,
// else what its window says about itself.
class ApplicationResolver
{
public:
    // Folders as for DesktopApplications (empty: the XDG ones).
    explicit ApplicationResolver(QStringList applicationFolders = {});

    RunningApplication fromWindow(const X11Windows::WindowClass &window);
    // This process, under the program's own identifier.
    RunningApplication currentProcess();
    // Name of the installed application with this desktop-file id.
    std::optional<QString> displayName(const QString &bundleIdentifier);

    // Base name of a local process's executable; empty when unknown.
    static QString executableOf(qint64 pid);

private:
    DesktopApplications m_desktop;
};
