/*
 * Keeps secrets in a hash keyed by service and account, which a test can fill or inspect directly.
 */
#pragma once

#include "Keychain.h"

#include <QHash>
#include <QPair>

// In-memory keychain for store tests. `failWrites` simulates a keychain
// that refuses to store.
class FakeKeychain : public Keychain
{
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        ++reads;
        const auto it = items.constFind({service, account});
        if (it == items.cend())
            return std::nullopt;
        return *it;
    }
    bool write(const QString &service, const QString &account, const QByteArray &secret) override
    {
        // The old item goes before the refusal is checked: with "a" stored, a refused write of "b"
        // leaves nothing, and read() then gives none.
        items.remove({service, account});
        if (failWrites)
            return false;
        items.insert({service, account}, secret);
        return true;
    }
    bool remove(const QString &service, const QString &account) override
    {
        // Succeeds also when there was no such item.
        items.remove({service, account});
        return true;
    }

    QHash<QPair<QString, QString>, QByteArray> items;
    bool failWrites = false;
    int reads = 0;
};
