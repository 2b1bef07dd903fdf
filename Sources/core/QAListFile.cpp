#include "QAListFile.h"

#include <QIODevice>

namespace {
constexpr qint64 chunkBytes = 256 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
} // namespace

std::optional<QAListFile::Read> QAListFile::read(QIODevice &file, qsizetype maxEntries, qint64 maxBytes)
{
    // One pass over the bytes, following only the JSON structure: the array's
    // entries are told apart by its top-level commas. The bytes are kept only
    // while they may still belong to an entry that is loaded.
    QByteArray head;
    bool keeping = true;    // bytes still go to head
    qint64 headEnd = -1;    // the top-level comma after the last entry loaded, or the array's "["
    qsizetype loaded = 0;
    qsizetype entries = 0;  // entries begun
    bool inEntry = false;   // between an entry's first byte and the comma or "]" after it
    QByteArray open;        // the "[" and "{" not yet closed
    bool inString = false;
    bool escaped = false;
    qint64 closedAt = -1;   // where the array's "]" is
    qint64 pos = 0;

    // An entry ends at `at`: it is loaded while all loaded so far are within the bounds.
    const auto endEntry = [&](qint64 at) {
        inEntry = false;
        if (keeping && entries <= maxEntries && at <= maxBytes) {
            loaded = entries;
            headEnd = at;
        } else {
            keeping = false;
        }
    };

    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunkBytes);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (keeping)
            head.append(chunk.constData(), n);
        const char *bytes = chunk.constData();
        for (qint64 i = 0; i < n; ++i, ++pos) {
            const char c = bytes[i];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (isBlank(c))
                continue;
            if (closedAt >= 0)
                return std::nullopt; // something after the array
            if (open.isEmpty()) {
                if (c != '[')
                    return std::nullopt;
                open.append('[');
                headEnd = pos;
                continue;
            }
            const bool topLevel = open.size() == 1;
            if (topLevel && c != ',' && c != ']' && !inEntry) {
                inEntry = true;
                ++entries;
            }
            switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                open.append(c);
                break;
            case ']':
            case '}':
                if (open.back() != (c == ']' ? '[' : '{'))
                    return std::nullopt;
                if (topLevel) {
                    if (!inEntry && entries > 0)
                        return std::nullopt; // a comma before the "]"
                    if (inEntry)
                        endEntry(pos);
                    closedAt = pos;
                }
                open.chop(1);
                break;
            case ',':
                if (topLevel) {
                    if (!inEntry)
                        return std::nullopt; // an empty place in the array
                    endEntry(pos);
                }
                break;
            default:
                break;
            }
        }
        // Past the bound no later entry can be loaded.
        if (pos > maxBytes)
            keeping = false;
    }
    if (closedAt < 0)
        return std::nullopt;

    Read result;
    if (loaded == entries) {
        std::optional<QList<QAEntry>> list = QAEntry::listFromJsonBytes(head);
        if (!list)
            return std::nullopt;
        result.entries = std::move(*list);
        return result;
    }
    if (loaded > 0) {
        head.truncate(headEnd);
        head.append(']');
        std::optional<QList<QAEntry>> list = QAEntry::listFromJsonBytes(head);
        if (!list)
            return std::nullopt;
        result.entries = std::move(*list);
    }
    result.rest = Rest{headEnd + 1, closedAt, pos, entries - loaded};
    return result;
}

std::optional<QAListFile::Rest> QAListFile::write(QIODevice &out, const QByteArray &json, QIODevice &source,
                                                  const Rest &rest)
{
    // The rest sits between a "[" or "," and the array's "]" of the file as it was read.
    const qsizetype close = json.lastIndexOf(']');
    if (close < 0 || source.size() != rest.fileSize || rest.begin < 1 || !source.seek(rest.begin - 1))
        return std::nullopt;
    char before = 0;
    if (!source.getChar(&before) || (before != '[' && before != ','))
        return std::nullopt;
    QByteArray list = json.left(close);
    while (!list.isEmpty() && isBlank(list.back()))
        list.chop(1);
    if (!list.endsWith('['))
        list.append(',');
    if (out.write(list) != list.size())
        return std::nullopt;

    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (qint64 left = rest.end - rest.begin; left > 0;) {
        const qint64 n = source.read(chunk.data(), std::min(left, chunkBytes));
        if (n <= 0 || out.write(chunk.constData(), n) != n)
            return std::nullopt;
        left -= n;
    }
    char after = 0;
    if (!source.getChar(&after) || after != ']' || !out.putChar(']'))
        return std::nullopt;

    const qint64 begin = list.size();
    const qint64 end = begin + (rest.end - rest.begin);
    return Rest{begin, end, end + 1, rest.count};
}
