/*
 * Converts an account to and from its JSON object. The readers share one `ok` flag, tested once
 * after all four fields are read, so a partly filled user is never returned.
 */
#include "AccountUser.h"

#include "PlainJson.h"

std::optional<AccountUser> AccountUser::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    bool ok = true;
    AccountUser user;
    user.id = PlainJson::requiredUuid(o, QStringLiteral("id"), ok);
    user.phone = PlainJson::requiredString(o, QStringLiteral("phone"), ok);
    // A missing email is no failure, but one of the wrong type rejects the whole account.
    user.email = PlainJson::optionalString(o, QStringLiteral("email"), ok);
    user.createdAt = PlainJson::requiredDate(o, QStringLiteral("createdAt"), ok);
    if (!ok)
        return std::nullopt;
    return user;
}

QJsonObject AccountUser::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), PlainJson::writeUuid(id));
    o.insert(QStringLiteral("phone"), phone);
    PlainJson::writeOptionalString(o, QStringLiteral("email"), email);
    o.insert(QStringLiteral("createdAt"), PlainJson::writeDate(createdAt));
    return o;
}
