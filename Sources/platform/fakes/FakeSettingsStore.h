#pragma once

#include "SettingsStore.h"

#include <QHash>

// In-memory settings for store tests; holds whatever QVariant is put in,
// so tests can plant values of the wrong type.
class FakeSettingsStore : public SettingsStore
{
    Q_OBJECT
public:
    using SettingsStore::SettingsStore;

    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
        Q_EMIT valueChanged(key);
    }
    void remove(const QString &key) override
    {
        m_values.remove(key);
        Q_EMIT valueChanged(key);
    }
    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};
