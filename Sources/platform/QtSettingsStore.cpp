#include "QtSettingsStore.h"

#include "BuildConfig.h"

#include <QStandardPaths>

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
    m_settings->setValue(key, value);
    m_settings->sync();
    Q_EMIT valueChanged(key);
}

void QtSettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
    Q_EMIT valueChanged(key);
}

QString QtSettingsStore::fileName() const
{
    return m_settings->fileName();
}
