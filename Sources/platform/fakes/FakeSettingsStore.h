#pragma once

#include "SettingsStore.h"

#include <QHash>

// In-memory settings for store tests; holds whatever QVariant is put in,
// so tests can plant values of the wrong type, and fails its writes on
// request the way an unwritable settings file does.
class FakeSettingsStore : public SettingsStore
{
    Q_OBJECT
public:
    using SettingsStore::SettingsStore;

    // While not empty, every write is held for the run only and reported
    // as not stored, for this reason.
    QString failWrites;

    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
        finishWrite(key);
    }
    void remove(const QString &key) override
    {
        m_values.remove(key);
        finishWrite(key);
    }
    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    void finishWrite(const QString &key)
    {
        setWriteError(failWrites);
        Q_EMIT valueChanged(key);
    }

    QHash<QString, QVariant> m_values;
};
