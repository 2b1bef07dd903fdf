/*
 * Turns single JSON values, object fields and whole documents into Qt types and back, refusing a
 * wrong type instead of converting it. The value readers return an empty optional on refusal; the
 * field readers wrap them through two private templates, required and withFallback, which turn
 * that into a cleared ok flag. The caller sets ok to true before the first field and checks it
 * after the last one, since a value returned along with a cleared flag is only a placeholder. The
 * functions keep no state between calls apart from one constant pattern.
 */
#include "PlainJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace PlainJson {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMs = 978307200000LL;
// Every date is held within ±9.2e15 s of the reference date (about 290
// million years): a qint64 of milliseconds holds it with room to spare, so a
// date held here is written as a number that reads back to a date.
constexpr double maxSeconds = 9.2e15;

} // namespace

bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Compiled once, at the first call. The pattern ends in \z and not in $, because $ would also
    // accept a line break after the last digit.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // QUuid would also take braces; the form check above has ruled them out.
    return QUuid::fromString(text);
}

// QUuid prints lower case, hence toUpper(). AccountFiles also names each account's folder with
// this text, so another case would lead to another folder wherever file names are case-sensitive.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return parseUuid(value.toString());
}

QJsonValue writeUuid(const QUuid &id)
{
    return uuidText(id);
}

double secondsSinceReferenceDate(const QDateTime &date)
{
    if (!date.isValid())
        return 0.0;
    // The subtraction is done on whole milliseconds, before the change to double: 978307201500 ms
    // gives 1500, then 1.5 s.
    return double(date.toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}

std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // The clamp must come before llround, whose result is unspecified for a value no qint64 can
    // hold. At the upper bound this is 9.2e18 + 978307200000, still below the qint64 limit of
    // about 9.22e18. An ordinary 1.5 s gives 1500 + 978307200000 = 978307201500 ms.
    const qint64 ms = std::llround(std::clamp(seconds, -maxSeconds, maxSeconds) * 1000.0) + referenceDateMs;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QDateTime> dateFromMillisecondsSince1970(double milliseconds)
{
    if (!std::isfinite(milliseconds))
        return std::nullopt;
    // The bounds are those of the function above, moved to the 1970 epoch, so that
    // secondsSinceReferenceDate can subtract the reference from a date held here without overflow.
    const double limit = maxSeconds * 1000.0;
    const double reference = double(referenceDateMs);
    return QDateTime::fromMSecsSinceEpoch(std::llround(std::clamp(milliseconds, reference - limit, reference + limit)),
                                          Qt::UTC);
}

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return dateFromSecondsSinceReferenceDate(value.toDouble());
}

QJsonValue writeDate(const QDateTime &date)
{
    return secondsSinceReferenceDate(date);
}

std::optional<QString> readString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> readBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QStringList> readStringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    // One element of another type refuses the whole list: ["a", 1] gives nullopt, not a list with
    // "a" alone.
    for (const QJsonValue &v : array) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

QJsonArray writeStringList(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

namespace {

// An absent key comes back from value() as undefined, which each reader passed in here refuses, so
// absent, null and wrongly typed all clear ok in the same way. T() is then returned just to have a
// value.
template<typename T, typename Reader>
T required(const QJsonObject &object, const QString &key, bool &ok, Reader read)
{
    if (!ok)
        return T();
    const std::optional<T> v = read(object.value(key));
    if (!v) {
        ok = false;
        return T();
    }
    return *v;
}

template<typename T, typename Reader>
T withFallback(const QJsonObject &object, const QString &key, const T &fallback, bool &ok, Reader read)
{
    if (!ok)
        return fallback;
    const QJsonValue value = object.value(key);
    // Tested before the reader runs, because the reader would refuse null as a wrong type. With
    // the fallback true, boolOr gives true for an absent key and for null and leaves ok alone; for
    // the number 0 it also gives true, but clears ok.
    if (isMissing(value))
        return fallback;
    const std::optional<T> v = read(value);
    if (!v) {
        ok = false;
        return fallback;
    }
    return *v;
}

} // namespace

QUuid requiredUuid(const QJsonObject &object, const QString &key, bool &ok)
{
    return required<QUuid>(object, key, ok, readUuid);
}

QString requiredString(const QJsonObject &object, const QString &key, bool &ok)
{
    return required<QString>(object, key, ok, static_cast<std::optional<QString> (*)(const QJsonValue &)>(readString));
}

QDateTime requiredDate(const QJsonObject &object, const QString &key, bool &ok)
{
    return required<QDateTime>(object, key, ok, readDate);
}

bool requiredBool(const QJsonObject &object, const QString &key, bool &ok)
{
    return required<bool>(object, key, ok, readBool);
}

// An empty result has two meanings, no value or a failure, and only ok tells them apart.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key, bool &ok)
{
    if (!ok)
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (isMissing(value))
        return std::nullopt;
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

QString stringOr(const QJsonObject &object, const QString &key, const QString &fallback, bool &ok)
{
    return withFallback<QString>(object, key, fallback, ok,
                                 static_cast<std::optional<QString> (*)(const QJsonValue &)>(readString));
}

bool boolOr(const QJsonObject &object, const QString &key, bool fallback, bool &ok)
{
    return withFallback<bool>(object, key, fallback, ok, readBool);
}

QDateTime dateOr(const QJsonObject &object, const QString &key, const QDateTime &fallback, bool &ok)
{
    return withFallback<QDateTime>(object, key, fallback, ok, readDate);
}

QStringList stringListOr(const QJsonObject &object, const QString &key, const QStringList &fallback, bool &ok)
{
    return withFallback<QStringList>(object, key, fallback, ok, readStringList);
}

// Without a value the object is left untouched, so a value already stored under the key stays. An
// empty string does count as a value and is written.
void writeOptionalString(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

QByteArray toCompactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toCompactJson(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Bytes after the end of the document are a parse error too, and a valid array is refused here
    // just as an object is in parseArray.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace PlainJson
