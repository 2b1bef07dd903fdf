/*
 * Typed reads over the virtual value(), falling back to the caller's default, and the recording of
 * a write's outcome.
 */
#include "SettingsStore.h"

bool SettingsStore::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        // QSettings hands back a bool written by another process as its text.
        const QString text = v.toString();
        // Exact and case-sensitive: "True" or "1" gives the default.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return defaultValue;
}

QString SettingsStore::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return defaultValue;
}

void SettingsStore::setWriteError(const QString &error)
{
    // Set before the signal, so a directly connected slot reads the new text from writeError().
    m_writeError = error;
    Q_EMIT writeErrorChanged();
}
