/*
 * Works out the download folder and browser from the settings store, choosing the fallback anew at
 * each read.
 */
#include "DownloadSettings.h"

#include "FileUrl.h"
#include "SettingsStore.h"
#include "UserFolders.h"

#include <QFile>

namespace DownloadSettings {

QUrl defaultDirectoryURL()
{
    return FileUrl::fromNativePath(UserFolders::downloads());
}

QString defaultDirectoryPath()
{
    return QFile::decodeName(UserFolders::downloads());
}

QString directoryPath(const SettingsStore &settings)
{
    return settings.stringValue(directoryKey, defaultDirectoryPath());
}

QUrl directoryURL(const SettingsStore &settings)
{
    // Looks at the raw variant instead of calling directoryPath, whose default has been decoded to
    // text and may no longer name the same folder.
    const QVariant stored = settings.value(directoryKey);
    if (stored.typeId() != QMetaType::QString)
        return defaultDirectoryURL();
    return QUrl::fromLocalFile(stored.toString());
}

DownloadBrowser browser(const SettingsStore &settings)
{
    const QString raw = settings.stringValue(browserKey, DownloadBrowser(DownloadBrowser::None).rawValue());
    // A text that matches no browser ends up as `None`, just like a missing one.
    return DownloadBrowser::fromRawValue(raw).value_or(DownloadBrowser::None);
}

} // namespace DownloadSettings
