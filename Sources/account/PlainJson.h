#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// The one JSON form of every record we store or exchange with the cloud:
// UUIDs as 36-character 8-4-4-4-12 text (read in either case, written in
// upper case), dates as seconds since 2001-01-01T00:00:00Z, optional fields
// left out when empty. A record with one bad field fails as a whole.
//
// Dates are held as QDateTime in UTC, so they keep millisecond precision.
namespace PlainJson {

// --- single values: nullopt when the value has the wrong JSON type or form
bool isMissing(const QJsonValue &value); // absent (undefined) or null

std::optional<QUuid> parseUuid(const QString &text); // no braces, no other forms
QString uuidText(const QUuid &id);                    // upper case, no braces
std::optional<QUuid> readUuid(const QJsonValue &value);
QJsonValue writeUuid(const QUuid &id);

// Accepts any JSON number (integer or fraction); text dates are refused.
// Every finite number gives a date, those beyond about 290 million years
// from 2001 being held at that bound, so whatever is read is written back
// as a number that reads again.
std::optional<QDateTime> readDate(const QJsonValue &value);
// Always a finite number; an invalid date is written as the reference date.
QJsonValue writeDate(const QDateTime &date);
double secondsSinceReferenceDate(const QDateTime &date);
std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds); // nullopt when not finite
// The same rule for times counted in ms since 1970 (the legacy history's).
std::optional<QDateTime> dateFromMillisecondsSince1970(double milliseconds);

std::optional<QString> readString(const QJsonValue &value);
std::optional<bool> readBool(const QJsonValue &value); // numbers are not Booleans
std::optional<QStringList> readStringList(const QJsonValue &value);
QJsonArray writeStringList(const QStringList &list);

// --- fields of an object. Each reader sets `ok` to false on failure and
// does nothing once `ok` is false, so a decoder can read every field and
// check `ok` once at the end.
QUuid requiredUuid(const QJsonObject &object, const QString &key, bool &ok);
QString requiredString(const QJsonObject &object, const QString &key, bool &ok);
QDateTime requiredDate(const QJsonObject &object, const QString &key, bool &ok);
bool requiredBool(const QJsonObject &object, const QString &key, bool &ok);
// Absent or null gives nullopt; a value of another type fails.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key, bool &ok);
// Absent or null gives the fallback; a value of another type fails.
QString stringOr(const QJsonObject &object, const QString &key, const QString &fallback, bool &ok);
bool boolOr(const QJsonObject &object, const QString &key, bool fallback, bool &ok);
QDateTime dateOr(const QJsonObject &object, const QString &key, const QDateTime &fallback, bool &ok);
QStringList stringListOr(const QJsonObject &object, const QString &key, const QStringList &fallback, bool &ok);

// Writes the key only when there is a value.
void writeOptionalString(QJsonObject &object, const QString &key, const std::optional<QString> &value);

// --- documents
QByteArray toCompactJson(const QJsonObject &object);
QByteArray toCompactJson(const QJsonArray &array);
// nullopt when the bytes are not one JSON object (or array).
std::optional<QJsonObject> parseObject(const QByteArray &json);
std::optional<QJsonArray> parseArray(const QByteArray &json);

} // namespace PlainJson
