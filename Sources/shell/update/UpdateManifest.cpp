/*
 * Turns the manifest's bytes into a release or an error, going through version, address and notes
 * in that order and returning at the first one that fails. Both kinds of error carry a fixed
 * message for the user and leave the particulars to the detail. No state is kept between calls.
 * The address is not narrowed to the web here, so the caller has to test its scheme before
 * fetching anything.
 */
#include "UpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace UpdateManifest {

namespace {

// The two generic reasons a decoder gives: a required value is missing, or
// a value is not what was expected.
Error missing(const QString &detail)
{
    return {QStringLiteral("未能读取数据，因为数据缺失。"), detail};
}

Error malformed(const QString &detail)
{
    return {QStringLiteral("未能读取数据，因为它的格式不正确。"), detail};
}

// Absent and null both mean "not given".
bool isGiven(const QJsonObject &o, const QString &key)
{
    const auto it = o.constFind(key);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

} // namespace

std::variant<UpdateRelease, Error> parse(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return malformed(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!doc.isObject())
        return malformed(QStringLiteral("manifest is not a JSON object"));
    const QJsonObject o = doc.object();

    UpdateRelease release;
    if (!o.contains(QLatin1String("version")))
        return missing(QStringLiteral("no \"version\""));
    const QJsonValue version = o.value(QLatin1String("version"));
    // Unlike the address and the notes, the version is required, so null ends the parse; it gets
    // the same message as an absent key and differs only in the detail.
    if (version.isNull())
        return missing(QStringLiteral("\"version\" is null"));
    if (!version.isString())
        return malformed(QStringLiteral("\"version\" is not a string"));
    release.version = version.toString();

    // The snake-case key is a fallback only: a given but unusable
    // "downloadURL" is not rescued by it.
    std::optional<QString> address;
    for (const QString &key : {QStringLiteral("downloadURL"), QStringLiteral("download_url")}) {
        if (!isGiven(o, key))
            continue;
        const QJsonValue v = o.value(key);
        if (!v.isString())
            return malformed(QStringLiteral("\"%1\" is not a string").arg(key));
        address = v.toString();
        // The first given key decides: with "downloadURL" set to "" and a good "download_url", the
        // address stays empty and the parse fails below.
        break;
    }
    // StrictMode refuses a malformed address instead of mending it as the default mode would. A
    // relative one such as "a.deb" still counts as valid.
    const QUrl url = address ? QUrl(*address, QUrl::StrictMode) : QUrl();
    if (!address || address->isEmpty() || !url.isValid())
        return malformed(QStringLiteral("更新包地址无效"));
    release.downloadURL = url;

    if (isGiven(o, QLatin1String("notes"))) {
        const QJsonValue notes = o.value(QLatin1String("notes"));
        if (!notes.isString())
            return malformed(QStringLiteral("\"notes\" is not a string"));
        release.notes = notes.toString();
    }
    return release;
}

}
