#include "QtSettingsStore.h"

#include "BuildConfig.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Why `path` cannot be written, as far as the file system tells without
// writing anything (an errno, 0 when it tells nothing): the file itself,
// then the folder its replacement is made in, or the first part of that
// folder's path that exists.
int writeBlocker(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno != ENOENT)
        return errno;
    QFileInfo folder(QFileInfo(path).path());
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.path());
    if (!folder.isDir())
        return ENOTDIR;
    return ::access(QFile::encodeName(folder.filePath()).constData(), W_OK) == 0 ? 0 : errno;
}

QString writeFailure(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const int code = writeBlocker(path);
    return code ? QStringLiteral("无法写入 %1（%2）").arg(shown, SystemErrorText::reason(code))
                : QStringLiteral("无法写入 %1").arg(shown);
}

} // namespace

QtSettingsStore::QtSettingsStore(const QString &filePath, QObject *parent)
    : SettingsStore(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

std::unique_ptr<QtSettingsStore> QtSettingsStore::createDefault(QObject *parent)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QtSettingsStore>(dir + QLatin1Char('/') + BuildConfig::bundleId()
                                                 + QStringLiteral("/settings.ini"),
                                             parent);
}

QVariant QtSettingsStore::value(const QString &key) const
{
    return m_settings->value(key);
}

void QtSettingsStore::setValue(const QString &key, const QVariant &value)
{
    write(key, [&](QSettings &settings) { settings.setValue(key, value); });
}

void QtSettingsStore::remove(const QString &key)
{
    write(key, [&](QSettings &settings) { settings.remove(key); });
}

void QtSettingsStore::write(const QString &key, const std::function<void(QSettings &)> &change)
{
    // QSettings keeps its first error for good. A fresh one over the same
    // file shares the changes not stored yet, writes them when it opens and
    // starts with a status of its own.
    if (m_settings->status() != QSettings::NoError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    change(*m_settings);
    m_settings->sync();
    // A format error only says the file was malformed when read; the
    // write itself went through and replaced it.
    setWriteError(m_settings->status() == QSettings::AccessError ? writeFailure(fileName()) : QString());
    Q_EMIT valueChanged(key);
}

QString QtSettingsStore::fileName() const
{
    return m_settings->fileName();
}
