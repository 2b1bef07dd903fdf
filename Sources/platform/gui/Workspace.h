#pragma once

#include "RunningApplication.h"

#include <QObject>
#include <optional>

// The desktop's applications: which one is in front, which one was just
// activated, and the names of installed ones.
class Workspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // None when it cannot be known (no X11, nothing focused).
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Display name of the installed application with this identifier
    // (its "<id>.desktop" file); none when there is no such application.
    virtual std::optional<QString> applicationName(const QString &bundleIdentifier) = 0;

Q_SIGNALS:
    // Another application (or this one) came to the front.
    void applicationActivated(const RunningApplication &application);
};
