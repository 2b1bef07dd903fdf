/*
 * Shortens a path by comparing text, without consulting the file system.
 */
#include "DownloadPathDisplay.h"

QString displayDownloadPath(const QString &storedPath, const QString &homePath)
{
    QString home = homePath;
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty() || storedPath.isEmpty())
        return storedPath;
    if (storedPath == home)
        return QStringLiteral("~");
    // The root already ends in a slash: home "/" turns "/srv" into "~/srv", while "//" would match
    // nothing.
    const QString below = home == QLatin1String("/") ? home : home + QLatin1Char('/');
    if (storedPath.startsWith(below))
        return QStringLiteral("~/") + storedPath.mid(below.size());
    return storedPath;
}
