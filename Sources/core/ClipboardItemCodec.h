#pragma once

#include "ClipboardItem.h"

#include <QByteArray>
#include <QList>
#include <optional>

class QIODevice;

// The plain JSON form of history entries, written and read straight from and
// into the entries' strings. QJsonObject takes about a second per megabyte
// of text to build and write, so a history holding a few copied logs would
// take many seconds to save or load through it.
//
// Writes what ClipboardItem::toJson() holds, keys in the same (sorted)
// order, compact, as QJsonDocument does. Reads any JSON text with the rules
// of ClipboardItem::fromJson(): a bad entry fails the whole list, unknown
// keys are skipped, the last of repeated keys counts.
class ClipboardItemCodec
{
public:
    // Bytes of the entry's compact JSON object, counted without writing it
    // (ClipboardItem::encodedSize() keeps the figure).
    static qint64 encodedSize(const ClipboardItem &item);
    // Bytes of one JSON string, quotes included.
    static qint64 stringSize(QStringView text);

    // Bytes of the array of `items` ("[", the entries separated by ",", "]").
    static qint64 listSize(const QList<ClipboardItem> &items);
    // What listSize() adds to the entries' own sizes for a list of `count`.
    static qint64 listOverhead(qsizetype count) { return count > 0 ? count + 1 : 2; }
    // {"items":[...]} adds this to the list.
    static constexpr qint64 envelopeOverhead = 10;
    // Lists up to about this many bytes are encoded or decoded in a few
    // milliseconds: callers on the main thread do it on the spot.
    static constexpr qint64 quickBytes = 512 * 1024;

    static QByteArray encodeList(const QList<ClipboardItem> &items);
    // The same bytes written to `out` entry by entry; false when a write failed.
    static bool writeList(QIODevice &out, const QList<ClipboardItem> &items);
    static QByteArray encodeEnvelope(const QList<ClipboardItem> &items); // every given entry

    // nullopt unless the bytes are one JSON array of entries.
    static std::optional<QList<ClipboardItem>> decodeList(const QByteArray &json);
    // nullopt unless the bytes are one JSON object whose "items" is an array of entries.
    static std::optional<QList<ClipboardItem>> decodeEnvelope(const QByteArray &json);

private:
    class Reader;
};
