#pragma once

#include <QMetaType>
#include <QString>

// One application as the desktop sees it: the frontmost one, the one just
// activated, or the one that owns the clipboard.
struct RunningApplication
{
    // The desktop-file id (without ".desktop") when one matches, else the
    // WM_CLASS class. For this process: BuildConfig::bundleId(). Empty: none.
    QString bundleIdentifier;
    // The desktop file's Name[zh_CN] / Name, else the WM_CLASS class. Empty: none.
    QString localizedName;
    qint64 processId = 0; // 0: unknown
    bool isCurrentProcess = false;

    bool operator==(const RunningApplication &) const = default;
};

Q_DECLARE_METATYPE(RunningApplication)
