#pragma once

#include "SettingsStore.h"

#include <QSettings>
#include <functional>
#include <memory>

// QSettings in INI form. The application uses the default per-user file;
// tests point it at a temporary file.
class QtSettingsStore : public SettingsStore
{
    Q_OBJECT
public:
    explicit QtSettingsStore(const QString &filePath, QObject *parent = nullptr);

    // The user's settings file: <config>/<bundle id>/settings.ini
    static std::unique_ptr<QtSettingsStore> createDefault(QObject *parent = nullptr);

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    QString fileName() const;

private:
    // Stores the change, then tells whether the file took it.
    void write(const QString &key, const std::function<void(QSettings &)> &change);

    std::unique_ptr<QSettings> m_settings;
};
