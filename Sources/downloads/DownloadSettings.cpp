#include "DownloadSettings.h"

#include "SettingsStore.h"

#include <QDir>
#include <QStandardPaths>

namespace DownloadSettings {

QUrl defaultDirectoryURL()
{
    return QUrl::fromLocalFile(defaultDirectoryPath());
}

QString defaultDirectoryPath()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt falls back to the home folder itself when no Downloads folder is
    // configured; downloads should never land loose in home.
    if (path.isEmpty() || QDir::cleanPath(path) == QDir::cleanPath(QDir::homePath()))
        path = QDir::home().filePath(QStringLiteral("Downloads"));
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString directoryPath(const SettingsStore &settings)
{
    return settings.stringValue(directoryKey, defaultDirectoryPath());
}

DownloadBrowser browser(const SettingsStore &settings)
{
    const QString raw = settings.stringValue(browserKey, DownloadBrowser(DownloadBrowser::None).rawValue());
    return DownloadBrowser::fromRawValue(raw).value_or(DownloadBrowser::None);
}

} // namespace DownloadSettings
