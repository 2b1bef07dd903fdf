#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The accounts, sessions and clipboard lists of the development cloud,
// kept in one JSON file that is rewritten atomically after every change.
// Passwords are stored only as salted PBKDF2-HMAC-SHA256 hashes and tokens
// only as SHA-256 digests.
class DevCloudAccounts
{
public:
    struct Account
    {
        QUuid id;
        QString phone;
        std::optional<QString> email;
        QDateTime createdAt;
        QByteArray salt;
        int iterations = 0;
        QByteArray passwordHash;
        QJsonArray clipboard;
    };

    explicit DevCloudAccounts(const QString &dataDir);

    QString filePath() const { return m_filePath; }
    // Reads the file; a missing file is an empty service. False (with a
    // message) when the file exists but cannot be read or has any other shape
    // than save() writes, so it is never overwritten.
    bool load(QString *errorMessage);
    // Writes the file; false (with a message) when that failed.
    bool save(QString *errorMessage);

    void setPasswordIterations(int iterations) { m_iterations = iterations; }

    const Account *findByPhone(const QString &phone) const;
    const Account *findByEmail(const QString &email) const;
    const Account *findByToken(const QString &token) const;

    const Account &create(const QString &phone, const std::optional<QString> &email, const QString &password);
    bool checkPassword(const Account &account, const QString &password) const;

    // A new random session token for the account.
    QString issueToken(const QUuid &accountId);
    void revokeToken(const QString &token);

    void setClipboard(const QUuid &accountId, const QJsonArray &items);

    // The account as the service shows it: id, phone, optional email, createdAt.
    static QJsonObject userJson(const Account &account);

private:
    // One account record as save() writes it; nullopt for any other shape.
    static std::optional<Account> readAccount(const QJsonValue &value);
    Account *findById(const QUuid &id);
    static QByteArray tokenDigest(const QString &token);
    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations);

    QString m_dataDir;
    QString m_filePath;
    int m_iterations = 100000;
    QList<Account> m_accounts;
    QHash<QByteArray, QUuid> m_sessions; // token digest (hex) -> account id
};
