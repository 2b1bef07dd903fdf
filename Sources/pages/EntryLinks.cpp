/*
 * Checks and builds addresses without opening them.
 */
#include "EntryLinks.h"

#include "ClipKind.h"

namespace EntryLinks {

std::optional<QUrl> openableLink(const ClipboardItem &item)
{
    if (item.kind() != ClipKind::url)
        return std::nullopt;
    const QUrl url(item.text(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
        return std::nullopt;
    return url;
}

QByteArray encodeQueryValue(const QString &text)
{
    // toPercentEncoding keeps letters, digits and -._~; the rest of the set is added here.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:/?@"));
}

QUrl webSearchUrl(const QString &text)
{
    // "a&b c" becomes "a%26b%20c", so the text cannot start a second query key. fromEncoded()
    // takes the escapes as they are and does not encode them twice.
    const QByteArray address =
        QByteArrayLiteral("https://") + webSearchHost + QByteArrayLiteral("/s?wd=") + encodeQueryValue(text);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

} // namespace EntryLinks
