#pragma once

#include "Keychain.h"

// The freedesktop Secret Service through libsecret (GNOME Keyring, KWallet,
// KeePassXC). Never falls back to plain text.
class SecretServiceKeychain : public Keychain
{
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QByteArray &secret) override;
    bool remove(const QString &service, const QString &account) override;
};
