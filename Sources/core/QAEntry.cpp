/*
 * Converts entries to and from JSON values, arrays and bytes. The list readers go through the
 * single-entry reader, and the byte reader first parses an array and then joins the same path;
 * writing mirrors this from object to array to compact bytes. Both directions spell out the same
 * key strings, so a key renamed on one side must be renamed on the other, and data already stored
 * under the old name would then fail to read.
 */
#include "QAEntry.h"

#include "PlainJson.h"

std::optional<QAEntry> QAEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    bool ok = true;
    // One flag runs through all eight reads and is tested once after the last, so this relies on a
    // helper clearing it on failure and never setting it back to true.
    const QUuid id = PlainJson::requiredUuid(o, QStringLiteral("id"), ok);
    const QString question = PlainJson::requiredString(o, QStringLiteral("question"), ok);
    const QString answer = PlainJson::requiredString(o, QStringLiteral("answer"), ok);
    const QString aliases = PlainJson::requiredString(o, QStringLiteral("aliases"), ok);
    const QString keywords = PlainJson::requiredString(o, QStringLiteral("keywords"), ok);
    const QString category = PlainJson::requiredString(o, QStringLiteral("category"), ok);
    const QString note = PlainJson::requiredString(o, QStringLiteral("note"), ok);
    const bool enabled = PlainJson::requiredBool(o, QStringLiteral("enabled"), ok);
    if (!ok)
        return std::nullopt;
    // The id is read first but passed last, and the six strings share a type, so a swapped pair
    // would still compile.
    return QAEntry(question, answer, aliases, keywords, category, note, enabled, id);
}

QJsonObject QAEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), PlainJson::writeUuid(id));
    o.insert(QStringLiteral("question"), question);
    o.insert(QStringLiteral("answer"), answer);
    o.insert(QStringLiteral("aliases"), aliases);
    o.insert(QStringLiteral("keywords"), keywords);
    o.insert(QStringLiteral("category"), category);
    o.insert(QStringLiteral("note"), note);
    o.insert(QStringLiteral("enabled"), enabled);
    return o;
}

std::optional<QList<QAEntry>> QAEntry::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QAEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue &v : array) {
        std::optional<QAEntry> entry = fromJson(v);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

std::optional<QList<QAEntry>> QAEntry::listFromJsonBytes(const QByteArray &json)
{
    const std::optional<QJsonArray> array = PlainJson::parseArray(json);
    if (!array)
        return std::nullopt;
    // The array converts implicitly to a QJsonValue, so the array check there passes and only the
    // elements can fail.
    return listFromJson(*array);
}

QJsonArray QAEntry::listToJson(const QList<QAEntry> &entries)
{
    QJsonArray array;
    for (const QAEntry &entry : entries)
        array.append(entry.toJson());
    return array;
}

// Keeps list order and repeats, so position i here belongs to entry i.
QList<QUuid> QAEntry::idsOf(const QList<QAEntry> &entries)
{
    QList<QUuid> ids;
    ids.reserve(entries.size());
    for (const QAEntry &entry : entries)
        ids.append(entry.id);
    return ids;
}

QByteArray QAEntry::listToJsonBytes(const QList<QAEntry> &entries)
{
    return PlainJson::toCompactJson(listToJson(entries));
}
