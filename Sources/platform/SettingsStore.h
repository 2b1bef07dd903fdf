#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The stored settings. Readers apply the caller's default when a key is
// missing or holds something of another type, and never write it back.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsStore() override = default;

    // Invalid QVariant when the key is missing.
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    // A Boolean is a real bool or the text "true"/"false"; anything else is the default.
    bool boolValue(const QString &key, bool defaultValue) const;
    // A string is a string (numbers are not texts here); anything else is the default.
    QString stringValue(const QString &key, const QString &defaultValue) const;

    // Why the last write or removal did not reach the stored settings, in
    // Chinese; empty when it did. A value that was not stored still reads
    // back for the rest of the run.
    const QString &writeError() const { return m_writeError; }

Q_SIGNALS:
    void valueChanged(const QString &key);
    // After every write or removal, whether or not it was stored.
    void writeErrorChanged();

protected:
    void setWriteError(const QString &error);

private:
    QString m_writeError;
};
