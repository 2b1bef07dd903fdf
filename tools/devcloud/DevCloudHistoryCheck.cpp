/*
 * Decides whether JSON received as clipboard history has the required form. isList() applies
 * isEntry() to each item, and isEntry() tests the fields one after another and stops at the first
 * that does not fit. The current time is passed in, normally from nowSinceReference(), so one
 * clock reading can serve a whole list.
 */
#include "DevCloudHistoryCheck.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace {
// A client that counted from 1970, or in milliseconds, lands decades ahead.
constexpr double allowedAheadSeconds = 24 * 60 * 60;

bool isString(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).isString();
}

bool isBool(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).isBool();
}

bool isAbsentOrString(const QJsonObject &o, const char *key)
{
    return !o.contains(QLatin1String(key)) || isString(o, key);
}
}

double DevCloudHistoryCheck::nowSinceReference()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

bool DevCloudHistoryCheck::isEntry(const QJsonValue &value, double nowSinceReference)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    // Upper case only; an otherwise valid lower-case UUID is refused.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"));
    static const QStringList kinds = {QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("url")};
    if (!isString(o, "id") || !uuid.match(o.value(QLatin1String("id")).toString()).hasMatch())
        return false;
    if (!isString(o, "kind") || !kinds.contains(o.value(QLatin1String("kind")).toString()))
        return false;
    for (const char *key : {"title", "text", "source", "note"}) {
        if (!isString(o, key))
            return false;
    }
    // These keys may be missing, but one that is present with null is refused.
    for (const char *key : {"imagePath", "html", "rtfPath"}) {
        if (!isAbsentOrString(o, key))
            return false;
    }
    // A missing key reads as undefined and fails here, while an empty array passes.
    const QJsonValue files = o.value(QLatin1String("fileURLs"));
    if (!files.isArray())
        return false;
    for (const QJsonValue &file : files.toArray()) {
        if (!file.isString())
            return false;
    }
    // With the clock at 800000000 the limit is 800086400; the same moment counted from 1970 would
    // be 978307200 higher and fail. There is no lower limit, so dates before 2001, which are
    // negative, pass.
    const QJsonValue createdAt = o.value(QLatin1String("createdAt"));
    if (!createdAt.isDouble() || !std::isfinite(createdAt.toDouble())
        || createdAt.toDouble() > nowSinceReference + allowedAheadSeconds)
        return false;
    return isBool(o, "favorite") && isBool(o, "pinned");
}

// One bad entry refuses the whole list; an empty list is valid.
bool DevCloudHistoryCheck::isList(const QJsonArray &items, double nowSinceReference)
{
    for (const QJsonValue &item : items) {
        if (!isEntry(item, nowSinceReference))
            return false;
    }
    return true;
}
