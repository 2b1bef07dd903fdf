/*
 * Picks a run's newest finished file and checks that a file really lies in a folder. Both work on
 * native path bytes and report file system errors as no result instead of throwing.
 */
#include "DownloadFolder.h"

#include "FileUrl.h"

#include <QFile>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// Qt's file classes take QString names, which cannot hold every path: the
// standard library's take the bytes.
std::filesystem::path pathOf(const QUrl &url)
{
    return std::filesystem::path(FileUrl::nativePath(url).toStdString());
}

QUrl urlOf(const std::filesystem::path &path)
{
    return FileUrl::fromNativePath(QByteArray::fromStdString(path.native()));
}

} // namespace

namespace DownloadFolder {

// Matches names such as "a.mp4.part-Frag3" and "a.temp.mp4", where the mark is not at the end.
bool isTemporaryName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".part")) || fileName.endsWith(QLatin1String(".ytdl"))
        || fileName.contains(QLatin1String(".part-Frag")) || fileName.contains(QLatin1String(".temp."));
}

std::optional<QUrl> newestFile(const QList<QUrl> &files, const QDateTime &after)
{
    const QDateTime earliest = after.addSecs(-2);
    std::optional<QUrl> newest;
    QDateTime newestTime;
    for (const QUrl &file : files) {
        const std::filesystem::path path = pathOf(file);
        const QString name = QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
        std::error_code error;
        // symlink_status() looks at the link itself, so a link to a regular file is passed over. A
        // missing file is no regular file either.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))
            || name.startsWith(QLatin1Char('.')) || isTemporaryName(name))
            continue;
        const auto written = std::filesystem::last_write_time(path, error);
        if (error)
            continue;
        // The file clock may count from another epoch than QDateTime, so the time is converted to
        // system time first.
        const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        if (modified < earliest)
            continue;
        if (!newest || modified > newestTime) {
            newest = file;
            newestTime = modified;
        }
    }
    return newest;
}

std::optional<QUrl> fileInside(const QUrl &folder, const QUrl &file)
{
    const std::filesystem::path path = pathOf(file);
    if (!path.is_absolute())
        return std::nullopt;
    std::error_code error;
    // Resolves links and ".." and fails for a missing file, so the prefix test below compares real
    // locations.
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(real, error))
        return std::nullopt;
    const std::filesystem::path realFolder = std::filesystem::canonical(pathOf(folder), error);
    if (error)
        return std::nullopt;
    std::string prefix = realFolder.native();
    // Without the slash "/a/dl" would also match "/a/dl-old/x". The root folder already ends in
    // one.
    if (!prefix.ends_with('/'))
        prefix += '/';
    if (!real.native().starts_with(prefix))
        return std::nullopt;
    return urlOf(real);
}

} // namespace DownloadFolder
