/*
 * Builds, changes and compares the entries of the clipboard history and turns them into JSON and
 * back. An entry is made by the constructor, with a new random id, or by reading, which keeps the
 * stored id. Both count its encoded size once, and the setters then adjust that number by the
 * difference, so it has to match what ClipboardItemCodec writes at every moment. Work on
 * QJsonValue is done here key by key; work on raw bytes goes to the codec, which applies the same
 * format on its own, so a change to the fields concerns both.
 */
#include "ClipboardItem.h"

#include "ClipboardItemCodec.h"
#include "PlainJson.h"
#include "RandomUuid.h"

namespace {
// Older builds wrote this placeholder instead of a real file name.
const QString brokenRtfPathMarker = QStringLiteral("(UUID().uuidString)");
}

QString ClipboardItem::unknownSource()
{
    return QStringLiteral("来源未知");
}

// The size is counted from the finished object, so m_encodedSize has to stay the last member
// declared: members are initialized in the order of declaration, and the codec reads the others
// through the getters.
ClipboardItem::ClipboardItem(ClipKind kind, const QString &title, const QString &text,
                             const std::optional<QString> &imagePath, const std::optional<QString> &html,
                             const std::optional<QString> &rtfPath, const QStringList &fileURLs,
                             const QString &source, const QDateTime &createdAt, bool favorite,
                             const QString &note, bool pinned)
    : m_id(RandomUuid::create()),
      m_kind(kind),
      m_title(title),
      m_text(text),
      m_imagePath(imagePath),
      m_html(html),
      m_rtfPath(rtfPath),
      m_fileURLs(fileURLs),
      m_source(source),
      m_createdAt(createdAt),
      m_favorite(favorite),
      m_note(note),
      m_pinned(pinned),
      m_encodedSize(ClipboardItemCodec::encodedSize(*this))
{
}

bool ClipboardItem::isBrokenRtfPath(const QString &path)
{
    return path.contains(brokenRtfPathMarker);
}

// Going from false to true adds 0 - 1 = -1 byte, the way back adds 1, and setting the same value
// adds 0. The old value is needed for this, so the size comes before the assignment.
void ClipboardItem::setFavorite(bool favorite)
{
    m_encodedSize += qint64(m_favorite) - qint64(favorite); // "false" is one byte longer than "true"
    m_favorite = favorite;
}

void ClipboardItem::setPinned(bool pinned)
{
    m_encodedSize += qint64(m_pinned) - qint64(pinned);
    m_pinned = pinned;
}

// The sizes compared are those of the escaped JSON strings. Replacing an empty note (2 bytes, the
// quotes) by a"b (6 bytes, as the quote is escaped) adds 4.
void ClipboardItem::setNote(const QString &note)
{
    m_encodedSize += ClipboardItemCodec::stringSize(note) - ClipboardItemCodec::stringSize(m_note);
    m_note = note;
}

// The encoded size is left out, as it follows from the other fields.
bool operator==(const ClipboardItem &a, const ClipboardItem &b)
{
    return a.m_id == b.m_id && a.m_kind == b.m_kind && a.m_title == b.m_title && a.m_text == b.m_text
        && a.m_imagePath == b.m_imagePath && a.m_html == b.m_html && a.m_rtfPath == b.m_rtfPath
        && a.m_fileURLs == b.m_fileURLs && a.m_source == b.m_source && a.m_createdAt == b.m_createdAt
        && a.m_favorite == b.m_favorite && a.m_note == b.m_note && a.m_pinned == b.m_pinned;
}

std::optional<ClipboardItem> ClipboardItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    bool ok = true;
    ClipboardItem item;
    // The id and the kind are checked at once, because nothing further can be built without them.
    // The remaining keys share one check at the end, which relies on a failed read leaving ok
    // false.
    item.m_id = PlainJson::requiredUuid(o, QStringLiteral("id"), ok);
    if (!ok)
        return std::nullopt;
    const QString kindText = PlainJson::requiredString(o, QStringLiteral("kind"), ok);
    if (!ok)
        return std::nullopt;
    const std::optional<ClipKind> kind = clipKindFromRawValue(kindText);
    if (!kind)
        return std::nullopt;
    item.m_kind = *kind;
    item.m_title = PlainJson::requiredString(o, QStringLiteral("title"), ok);
    item.m_text = PlainJson::stringOr(o, QStringLiteral("text"), QString(), ok);
    item.m_imagePath = PlainJson::optionalString(o, QStringLiteral("imagePath"), ok);
    item.m_html = PlainJson::optionalString(o, QStringLiteral("html"), ok);
    item.m_rtfPath = PlainJson::optionalString(o, QStringLiteral("rtfPath"), ok);
    // Only the path is dropped. The entry itself stays, with its text and HTML.
    if (item.m_rtfPath && isBrokenRtfPath(*item.m_rtfPath))
        item.m_rtfPath.reset();
    item.m_fileURLs = PlainJson::stringListOr(o, QStringLiteral("fileURLs"), QStringList(), ok);
    item.m_source = PlainJson::stringOr(o, QStringLiteral("source"), unknownSource(), ok);
    // An entry stored without a date gets the time of reading.
    item.m_createdAt = PlainJson::dateOr(o, QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc(), ok);
    item.m_favorite = PlainJson::boolOr(o, QStringLiteral("favorite"), false, ok);
    item.m_note = PlainJson::stringOr(o, QStringLiteral("note"), QString(), ok);
    item.m_pinned = PlainJson::boolOr(o, QStringLiteral("pinned"), false, ok);
    if (!ok)
        return std::nullopt;
    // Counted after the broken path is gone, so the size is that of the entry as it would be
    // written now.
    item.m_encodedSize = ClipboardItemCodec::encodedSize(item);
    return item;
}

// QJsonObject keeps its keys sorted, so the order of the inserts has no effect on the output. A
// new field also belongs in fromJson() and in the codec's putItem() and item().
QJsonObject ClipboardItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), PlainJson::writeUuid(m_id));
    o.insert(QStringLiteral("kind"), rawValue(m_kind));
    o.insert(QStringLiteral("title"), m_title);
    o.insert(QStringLiteral("text"), m_text);
    PlainJson::writeOptionalString(o, QStringLiteral("imagePath"), m_imagePath);
    PlainJson::writeOptionalString(o, QStringLiteral("html"), m_html);
    PlainJson::writeOptionalString(o, QStringLiteral("rtfPath"), m_rtfPath);
    o.insert(QStringLiteral("fileURLs"), PlainJson::writeStringList(m_fileURLs));
    o.insert(QStringLiteral("source"), m_source);
    o.insert(QStringLiteral("createdAt"), PlainJson::writeDate(m_createdAt));
    o.insert(QStringLiteral("favorite"), m_favorite);
    o.insert(QStringLiteral("note"), m_note);
    o.insert(QStringLiteral("pinned"), m_pinned);
    return o;
}

std::optional<QList<ClipboardItem>> ClipboardItem::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<ClipboardItem> items;
    items.reserve(array.size());
    for (const QJsonValue &v : array) {
        std::optional<ClipboardItem> item = fromJson(v);
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

std::optional<QList<ClipboardItem>> ClipboardItem::listFromJsonBytes(const QByteArray &json)
{
    return ClipboardItemCodec::decodeList(json);
}

QJsonArray ClipboardItem::listToJson(const QList<ClipboardItem> &items)
{
    QJsonArray array;
    for (const ClipboardItem &item : items)
        array.append(item.toJson());
    return array;
}

QByteArray ClipboardItem::listToJsonBytes(const QList<ClipboardItem> &items)
{
    return ClipboardItemCodec::encodeList(items);
}
