#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the downloader (yt-dlp) and the media tool (ffmpeg) are looked for,
// in order. Looked up anew for every download, so a tool installed while
// the application runs is found by the next one. Tests pass their own lists.
struct DownloadTools
{
    QStringList downloaderCandidates;
    QStringList ffmpegCandidates;

    // A copy beside the executable, then Homebrew's, /usr/local, ~/.local/bin
    // and /usr/bin (where Debian installs both).
    static DownloadTools standard();

    // The first candidate that is an executable regular file.
    static std::optional<QString> firstExecutable(const QStringList &candidates);
};
