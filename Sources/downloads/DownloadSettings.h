#pragma once

#include "DownloadBrowser.h"

#include <QString>
#include <QUrl>

class SettingsStore;

// The two stored download settings: their keys and defaults. The settings
// sheet writes them, the downloads page reads them when a download starts;
// nothing writes a default back.
namespace DownloadSettings {

inline const QString directoryKey = QStringLiteral("downloadDirectory");
inline const QString browserKey = QStringLiteral("downloadBrowser");

// The user's Downloads folder (XDG), or ~/Downloads when the desktop names
// none, exactly (see FileUrl.h): its name may not be UTF-8.
QUrl defaultDirectoryURL();
// Its absolute path without a trailing slash, as text to show.
QString defaultDirectoryPath();

// The stored folder path, or the default when missing or not a text.
QString directoryPath(const SettingsStore &settings);
// The folder a download goes to: the stored path, or exactly the default.
QUrl directoryURL(const SettingsStore &settings);
// The stored browser, or `None` when missing, not a text or not a raw value.
DownloadBrowser browser(const SettingsStore &settings);

} // namespace DownloadSettings
