/*
 * Works out the name a package is saved under from the manifest's version and address, without
 * touching the disk. UpdateService tests the address with isWebUrl, then asks extensionFor, and
 * calls fileName only when that gives a type; fileName cleans the version itself.
 */
#include "UpdatePackage.h"

#include <QStringList>

namespace UpdatePackage {

namespace {

constexpr qsizetype kMaxVersionLength = 64;

bool isSafeChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
        || c == u'_' || c == u'-';
}

} // namespace

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString safeVersion(const QString &version)
{
    QString safe;
    // Walk code points so a character outside the BMP becomes one "_".
    for (const char32_t c : version.toUcs4()) {
        // One character is added per code point, so the size is also the number of code points
        // taken so far.
        if (safe.size() == kMaxVersionLength)
            break;
        safe += (c < 0x80 && isSafeChar(QChar(c))) ? QChar(c) : QChar(u'_');
    }
    // Empty becomes "_", "." becomes "_" and ".." becomes "__".
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QString(qMax<qsizetype>(safe.size(), 1), u'_');
    return safe;
}

QString extensionFor(const QUrl &downloadUrl)
{
    const QString name = downloadUrl.fileName(QUrl::FullyDecoded).toLower();
    // Tried before the last dot is looked for: "app.tar.gz" would otherwise yield "gz", which is
    // not in the list.
    for (const QLatin1String doubleExt : {QLatin1String("tar.gz"), QLatin1String("tar.xz")}) {
        if (name.endsWith(QLatin1Char('.') + doubleExt))
            return doubleExt;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // "setup", "setup." and ".deb" (a hidden name, not an extension) carry none.
    const QString ext = dot > 0 ? name.mid(dot + 1) : QString();
    // An address ending in "/" has an empty last segment and lands here too, while "app.exe" goes
    // on to the list and is refused.
    if (ext.isEmpty())
        return QStringLiteral("deb");
    static const QStringList allowed = {
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("zip"), QStringLiteral("tgz"),
        QStringLiteral("dmg"), QStringLiteral("pkg"),
    };
    return allowed.contains(ext) ? ext : QString();
}

QString fileName(const QString &version, const QString &extension)
{
    return QStringLiteral("Mirelo-更新-") + safeVersion(version) + QLatin1Char('.') + extension;
}

}
