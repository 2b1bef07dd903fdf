#include "DownloadFolder.h"

#include <QDir>
#include <QFileInfo>

namespace DownloadFolder {

bool isTemporaryName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".part")) || fileName.endsWith(QLatin1String(".ytdl"))
        || fileName.contains(QLatin1String(".part-Frag")) || fileName.contains(QLatin1String(".temp."));
}

std::optional<QString> newestFile(const QStringList &files, const QDateTime &after)
{
    const QDateTime earliest = after.addSecs(-2);
    std::optional<QString> newest;
    QDateTime newestTime;
    for (const QString &file : files) {
        const QFileInfo entry(file);
        if (entry.isSymLink() || !entry.isFile() || entry.fileName().startsWith(QLatin1Char('.'))
            || isTemporaryName(entry.fileName()))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified < earliest)
            continue;
        if (!newest || modified > newestTime) {
            newest = file;
            newestTime = modified;
        }
    }
    return newest;
}

std::optional<QString> fileInside(const QString &folder, const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || realFolder.isEmpty() || !QFileInfo(real).isFile())
        return std::nullopt;
    const QString prefix = realFolder.endsWith(QLatin1Char('/')) ? realFolder : realFolder + QLatin1Char('/');
    if (!real.startsWith(prefix))
        return std::nullopt;
    return real;
}

} // namespace DownloadFolder
