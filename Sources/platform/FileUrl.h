#pragma once

#include <QByteArray>
#include <QUrl>

// A local file's path as a file: URL, which holds any path exactly. A
// QString file name cannot: QFile::decodeName() turns bytes that are not
// UTF-8 (a folder renamed to "dl-\xe9t\xe9") into U+FFFD, so the name no
// longer leads to the file, while a URL keeps such bytes percent-encoded.
namespace FileUrl {

// The URL of a path as the system names it; the same as
// QUrl::fromLocalFile() for every path that a QString holds.
QUrl fromNativePath(const QByteArray &path);

// The bytes of the path a local file's URL names; empty for any other URL.
QByteArray nativePath(const QUrl &url);

} // namespace FileUrl
