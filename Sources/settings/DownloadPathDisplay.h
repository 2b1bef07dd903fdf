#pragma once

#include <QString>

// The download folder as the settings sheet shows it: "~" for the home
// folder itself and "~/…" for a folder below it; any other path, including
// one that merely starts with the same letters ("/home/alex" under the home
// "/home/al"), unchanged.
QString displayDownloadPath(const QString &storedPath, const QString &homePath);
