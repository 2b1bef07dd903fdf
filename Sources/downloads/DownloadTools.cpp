/*
 * Builds the ordered lists of paths where the two tools may be, and picks the first path that can
 * be run.
 */
#include "DownloadTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QStringList candidatesFor(const QString &name)
{
    QStringList list;
    // applicationDirPath() needs an application object, so this place is left out without one.
    if (QCoreApplication::instance())
        list << QDir(QCoreApplication::applicationDirPath()).filePath(name);
    list << QStringLiteral("/opt/homebrew/bin/") + name << QStringLiteral("/usr/local/bin/") + name
         << QDir::home().filePath(QStringLiteral(".local/bin/") + name) << QStringLiteral("/usr/bin/") + name;
    return list;
}

} // namespace

DownloadTools DownloadTools::standard()
{
    return DownloadTools{candidatesFor(QStringLiteral("yt-dlp")), candidatesFor(QStringLiteral("ffmpeg"))};
}

std::optional<QString> DownloadTools::firstExecutable(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        // isFile() follows links and rejects a directory, whose execute bit would pass the second
        // test.
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}
