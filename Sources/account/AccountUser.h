#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// The signed-in cloud account, an immutable value; `id` is its identity.
struct AccountUser
{
    QUuid id;
    QString phone;
    std::optional<QString> email;
    QDateTime createdAt;

    // All four fields equal (dates compared to the millisecond).
    friend bool operator==(const AccountUser &a, const AccountUser &b)
    {
        return a.id == b.id && a.phone == b.phone && a.email == b.email && a.createdAt == b.createdAt;
    }
    friend bool operator!=(const AccountUser &a, const AccountUser &b) { return !(a == b); }

    // nullopt when a required key is missing or null, or a value has the wrong type or form.
    static std::optional<AccountUser> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(AccountUser)
Q_DECLARE_METATYPE(std::optional<AccountUser>)
