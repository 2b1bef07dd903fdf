/*
 * Answers typed questions (text, HTML, RTF, images, file URLs, which application made the content)
 * from raw clipboard bytes. The typed readers go through data(), which looks in the cache of the
 * shared State and, on a miss, either fetches and caches the bytes or, for a partial snapshot,
 * notes the format as missing. Constructors and factories differ only in how they fill that State.
 * Const methods write to it without a lock, so a snapshot and its copies belong on one thread at a
 * time.
 */
#include "ClipboardSnapshot.h"

#include <QHash>
#include <QMimeData>
#include <QStringDecoder>

namespace {

// ICCCM pseudo-targets: they describe the selection, they are not content.
bool isPseudoTarget(const QString &format)
{
    return format == u"TARGETS" || format == u"MULTIPLE" || format == u"TIMESTAMP"
        || format == u"SAVE_TARGETS" || format == u"DELETE";
}

// Bytes FF FE 41 00 00 00 become "A": the mark selects the byte order and is dropped in decoding,
// then the final NUL is cut. For UTF-16 the cut has to follow decoding, because a zero byte there
// may be half of a character, as in 41 00.
QString decodeText(QByteArray bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Browsers have offered HTML as UTF-16 with a byte-order mark.
        auto decoder = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Some owners send a terminating NUL along with the text.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    // Malformed UTF-8 does not fail here; Qt puts replacement characters in its place.
    return QString::fromUtf8(bytes);
}

} // namespace

struct ClipboardSnapshot::State
{
    Source source;
    QHash<QString, QByteArray> cache;
    bool partial = false; // only what the cache holds was read; nothing more is fetched
    QStringList missing;
    // The outer optional tells whether the owner was looked up, the inner one holds the answer, so
    // "no application found" is remembered too.
    std::optional<std::optional<RunningApplication>> owner;
};

ClipboardSnapshot::ClipboardSnapshot()
    : ClipboardSnapshot(Source{})
{
}

ClipboardSnapshot::ClipboardSnapshot(Source source)
    : d(std::make_shared<State>())
{
    // Both calls keep the offered order, which textFormat() needs for its first match. The
    // factories pass through here as well, so hasFormat() is false for pseudo-targets whatever the
    // origin.
    source.formats.removeIf(isPseudoTarget);
    source.formats.removeDuplicates();
    d->source = std::move(source);
}

ClipboardSnapshot ClipboardSnapshot::fromRead(QStringList formats, QHash<QString, QByteArray> bytes,
                                            std::function<std::optional<RunningApplication>()> owner)
{
    ClipboardSnapshot snapshot(Source{std::move(formats), {}, std::move(owner)});
    // Bytes under a name that is not among the offered formats stay unreachable, since data()
    // checks hasFormat() before the cache.
    snapshot.d->cache = std::move(bytes);
    snapshot.d->partial = true;
    return snapshot;
}

ClipboardSnapshot ClipboardSnapshot::fromMimeData(const QMimeData &data,
                                                  std::optional<RunningApplication> owner)
{
    QHash<QString, QByteArray> bytes;
    const QStringList formats = data.formats();
    for (const QString &format : formats)
        bytes.insert(format, data.data(format));
    // The lambda holds its own copy of the bytes, so the snapshot does not depend on the lifetime
    // of `data`.
    return ClipboardSnapshot(Source{
        formats,
        [bytes](const QString &format) { return bytes.value(format); },
        [owner] { return owner; },
    });
}

QStringList ClipboardSnapshot::formats() const
{
    return d->source.formats;
}

bool ClipboardSnapshot::hasFormat(const QString &format) const
{
    return d->source.formats.contains(format);
}

QByteArray ClipboardSnapshot::data(const QString &format) const
{
    if (!hasFormat(format))
        return {};
    auto it = d->cache.constFind(format);
    if (it != d->cache.cend())
        return *it;
    if (d->partial) {
        // Repeated reads list a format once, at the place of its first request.
        if (!d->missing.contains(format))
            d->missing.append(format);
        return {};
    }
    if (!d->source.fetch)
        return {};
    // An empty result is cached like any other, so an owner that gave nothing is not asked again
    // through this snapshot.
    return *d->cache.insert(format, d->source.fetch(format));
}

QStringList ClipboardSnapshot::missingFormats() const
{
    return d->missing;
}

QString ClipboardSnapshot::textFormat() const
{
    // Only a format that the owner really offers counts: Qt would also make
    // text from a URL list.
    if (hasFormat(QStringLiteral("text/plain")))
        return QStringLiteral("text/plain");
    for (const QString &f : d->source.formats) {
        // The prefix test accepts "text/plain;charset=UTF-8" too. The name is returned as the
        // owner spelled it, because hasFormat() and the cache compare case-sensitively.
        if (f.startsWith(u"text/plain;charset=utf-8", Qt::CaseInsensitive))
            return f;
    }
    return {};
}

std::optional<QString> ClipboardSnapshot::text() const
{
    const QString format = textFormat();
    if (format.isEmpty())
        return std::nullopt;
    return decodeText(data(format));
}

qint64 ClipboardSnapshot::textAndHtmlBytes() const
{
    const QString format = textFormat();
    // Counts bytes before decoding, with byte-order marks and NULs included, and fetches both
    // formats if they are not cached yet. HTML that is not offered adds 0.
    return (format.isEmpty() ? 0 : data(format).size()) + data(QStringLiteral("text/html")).size();
}

std::optional<QString> ClipboardSnapshot::html() const
{
    if (!hasFormat(QStringLiteral("text/html")))
        return std::nullopt;
    // An owner that lists the type but sends nothing gives no HTML.
    QString html = decodeText(data(QStringLiteral("text/html")));
    if (html.isEmpty())
        return std::nullopt;
    return html;
}

std::optional<QByteArray> ClipboardSnapshot::rtf() const
{
    for (const QString &format : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        if (!hasFormat(format))
            continue;
        // An empty "text/rtf" does not end the search; "application/rtf" still gets its turn.
        const QByteArray bytes = data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

std::optional<QByteArray> ClipboardSnapshot::png() const
{
    if (!hasFormat(QStringLiteral("image/png")))
        return std::nullopt;
    return data(QStringLiteral("image/png"));
}

std::optional<QByteArray> ClipboardSnapshot::tiff() const
{
    if (!hasFormat(QStringLiteral("image/tiff")))
        return std::nullopt;
    return data(QStringLiteral("image/tiff"));
}

QList<QUrl> ClipboardSnapshot::fileUrls() const
{
    QList<QUrl> urls;
    if (!hasFormat(QStringLiteral("text/uri-list")))
        return urls;
    // One URI a line (CRLF by the standard, LF in practice); '#' starts a comment.
    const QList<QByteArray> lines = data(QStringLiteral("text/uri-list")).split('\n');
    for (QByteArray line : lines) {
        // Trimming removes the CR that splitting at LF leaves behind.
        line = line.trimmed();
        while (line.endsWith('\0'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Strict parsing makes a malformed entry invalid. It is then skipped like an http link,
        // without losing the entries around it.
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            urls.append(url);
    }
    return urls;
}

std::optional<QString> ClipboardSnapshot::sourceBundleIdentifier() const
{
    if (!hasFormat(SourceType))
        return std::nullopt;
    const QString id = decodeText(data(SourceType)).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<RunningApplication> ClipboardSnapshot::ownerApplication() const
{
    if (!d->owner)
        d->owner = d->source.owner ? d->source.owner() : std::nullopt;
    return *d->owner;
}

std::optional<RunningApplication> ClipboardSnapshot::sourceApplication() const
{
    // An identifier given by the source wins, and the owner is then not looked up at all.
    if (const auto id = sourceBundleIdentifier()) {
        RunningApplication app;
        app.bundleIdentifier = *id;
        return app;
    }
    return ownerApplication();
}

bool ClipboardSnapshot::isMarkedSecret() const
{
    // These two types count by being offered; their data is not fetched. The hint below needs its
    // bytes, so a partial snapshot lacking them answers false and adds the hint to
    // missingFormats().
    if (hasFormat(QStringLiteral("org.nspasteboard.ConcealedType"))
        || hasFormat(QStringLiteral("org.nspasteboard.TransientType")))
        return true;
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    // Sources differ in case and padding; any spelling of the word counts.
    return hasFormat(hint) && decodeText(data(hint)).trimmed().compare(u"secret", Qt::CaseInsensitive) == 0;
}
