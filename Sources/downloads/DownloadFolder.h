#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// File checks in the download folder. Files and folders are file: URLs,
// which name any path exactly (see FileUrl.h): the folder may have been
// renamed to a name that is not UTF-8.
namespace DownloadFolder {

// Of `files`, the regular file (not hidden, not a link, not one of yt-dlp's
// temporary files) modified last, at or after `after` minus 2 seconds; the
// first in the list among equals. None when there is none.
std::optional<QUrl> newestFile(const QList<QUrl> &files, const QDateTime &after);

// Whether `yt-dlp` is still writing to this name (".part", ".ytdl",
// fragments, ".temp." files before a merge).
bool isTemporaryName(const QString &fileName);

// The file's real path when it exists, is a regular file and lies inside
// `folder` once links are resolved; none otherwise.
std::optional<QUrl> fileInside(const QUrl &folder, const QUrl &file);

} // namespace DownloadFolder
