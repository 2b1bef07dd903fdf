#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One generic-password store, items named by (service, account).
// All calls are synchronous.
class Keychain
{
public:
    virtual ~Keychain() = default;

    // The secret's bytes, or none when there is no item or it cannot be read.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Replaces any existing item. False when nothing could be stored.
    virtual bool write(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // False only when the keychain refused; removing a missing item succeeds.
    virtual bool remove(const QString &service, const QString &account) = 0;
};
