#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// File checks in the download folder.
namespace DownloadFolder {

// Of `files`, the regular file (not hidden, not a link, not one of yt-dlp's
// temporary files) modified last, at or after `after` minus 2 seconds; the
// first in the list among equals. None when there is none.
std::optional<QString> newestFile(const QStringList &files, const QDateTime &after);

// Whether `yt-dlp` is still writing to this name (".part", ".ytdl",
// fragments, ".temp." files before a merge).
bool isTemporaryName(const QString &fileName);

// The file's real path when it exists, is a regular file and lies inside
// `folder` once links are resolved; none otherwise.
std::optional<QString> fileInside(const QString &folder, const QString &path);

} // namespace DownloadFolder
