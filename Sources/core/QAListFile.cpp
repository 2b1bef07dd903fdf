#include "QAListFile.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QIODevice>
#include <QList>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr qint64 chunkBytes = 256 * 1024;
// The entries past the bounds are decoded this many bytes at a time, on
// the thread pool; small batches leave little of the decoding's memory
// behind in the workers' heaps.
constexpr qsizetype restBatchBytes = 64 * 1024;
// Tells a changed file from the one read, not an attacker's from ours.
constexpr QCryptographicHash::Algorithm digestAlgorithm = QCryptographicHash::Md5;
// Some editors start a UTF-8 file with one; the list is read after it, and written without it.
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr qint64 byteOrderMarkSize = sizeof(byteOrderMark) - 1;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Judges batches of entries (each a JSON array) on the thread pool, a few at
// a time: a million entries take seconds to decode on one thread.
class BatchJudge
{
public:
    // False once a batch judged so far is no list of entries.
    bool add(const char *entries, qsizetype size)
    {
        QByteArray list;
        list.reserve(size + 2);
        list.append('[');
        list.append(entries, size);
        list.append(']');
        m_judging.append(QtConcurrent::run([list = std::move(list)] {
            return QAEntry::listFromJsonBytes(list).has_value();
        }));
        while (m_judging.size() > std::max(QThread::idealThreadCount(), 1))
            m_failed |= !m_judging.takeFirst().result();
        return !m_failed;
    }
    bool finish()
    {
        for (const QFuture<bool> &judging : std::as_const(m_judging))
            m_failed |= !judging.result();
        m_judging.clear();
        return !m_failed;
    }

private:
    QList<QFuture<bool>> m_judging;
    bool m_failed = false;
};
} // namespace

std::optional<QAListFile::Read> QAListFile::read(QIODevice &file, qsizetype maxEntries, qint64 maxBytes)
{
    // One pass over the bytes, following the JSON structure: the array's
    // entries are told apart by its top-level commas. The bytes are kept
    // while they may still belong to an entry that is loaded; past that, the
    // rest's entries are gathered a batch at a time, judged and dropped.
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
    qint64 markBytes = 0;   // of a byte order mark the file starts with

    QByteArray unjudged;    // the rest's bytes from unjudgedFrom to the end of the chunk read
    qint64 unjudgedFrom = -1; // -1 until the rest begins
    QCryptographicHash digest(digestAlgorithm);
    BatchJudge judging;

    // The rest begins after headEnd; head holds its bytes read so far.
    const auto beginRest = [&] {
        unjudgedFrom = headEnd + 1;
        unjudged = head.mid(unjudgedFrom);
        head.truncate(unjudgedFrom);
    };
    // Judges the rest's entries before `at` (a top-level comma or the "]") and drops them.
    const auto judge = [&](qint64 at) {
        const qsizetype size = at - unjudgedFrom;
        if (!judging.add(unjudged.constData(), size))
            return false;
        const qsizetype taken = std::min(size + 1, unjudged.size()); // the comma too
        digest.addData(QByteArrayView(unjudged.constData(), at == closedAt ? size : taken));
        unjudged.remove(0, taken);
        unjudgedFrom = at + 1;
        return true;
    };
    // An entry ends at `at`: it is loaded while all loaded so far are within the bounds.
    const auto endEntry = [&](qint64 at) {
        inEntry = false;
        if (keeping && entries <= maxEntries && at <= maxBytes) {
            loaded = entries;
            headEnd = at;
            return;
        }
        if (keeping) {
            keeping = false;
            beginRest();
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
        else if (unjudgedFrom >= 0 && closedAt < 0)
            unjudged.append(chunk.constData(), n);
        const char *bytes = chunk.constData();
        for (qint64 i = 0; i < n; ++i, ++pos) {
            const char c = bytes[i];
            if (pos == markBytes && pos < byteOrderMarkSize) {
                if (c == byteOrderMark[pos]) {
                    ++markBytes;
                    continue;
                }
                if (pos > 0)
                    return std::nullopt; // a mark cut short
            }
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
                if (!keeping) { // only blanks before it, and more of them than the bounds
                    unjudgedFrom = pos + 1;
                    unjudged = QByteArray(bytes + i + 1, n - i - 1);
                }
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
                    if (loaded < entries && !judge(pos))
                        return std::nullopt;
                }
                open.chop(1);
                break;
            case ',':
                if (topLevel) {
                    if (!inEntry)
                        return std::nullopt; // an empty place in the array
                    endEntry(pos);
                    if (!keeping && pos - unjudgedFrom >= restBatchBytes && !judge(pos))
                        return std::nullopt;
                }
                break;
            default:
                break;
            }
        }
        // Past the bound no later entry can be loaded.
        if (pos > maxBytes && keeping) {
            keeping = false;
            if (!open.isEmpty() && closedAt < 0)
                beginRest();
        }
    }
    if (closedAt < 0 || !judging.finish())
        return std::nullopt;

    Read result;
    if (loaded > 0) {
        head.truncate(headEnd); // the comma after the last entry loaded, or the "]"
        head.append(']');
        head.remove(0, markBytes);
        std::optional<QList<QAEntry>> list = QAEntry::listFromJsonBytes(head);
        if (!list)
            return std::nullopt;
        result.entries = std::move(*list);
    }
    if (loaded < entries)
        result.rest = Rest{headEnd + 1, closedAt, pos, entries - loaded, digest.result()};
    return result;
}

std::optional<QAListFile::Rest> QAListFile::write(QIODevice &out, const QByteArray &json, QIODevice &source,
                                                  const Rest &rest, bool *sourceChanged)
{
    const auto changed = [sourceChanged]() -> std::optional<Rest> {
        if (sourceChanged)
            *sourceChanged = true;
        return std::nullopt;
    };
    // The rest sits between a "[" or "," and the array's "]" of the file as it was read.
    const qsizetype close = json.lastIndexOf(']');
    if (close < 0)
        return std::nullopt;
    if (source.size() != rest.fileSize || rest.begin < 1 || !source.seek(rest.begin - 1))
        return changed();
    char before = 0;
    if (!source.getChar(&before) || (before != '[' && before != ','))
        return changed();
    QByteArray list = json.left(close);
    while (!list.isEmpty() && isBlank(list.back()))
        list.chop(1);
    if (!list.endsWith('['))
        list.append(',');
    if (out.write(list) != list.size())
        return std::nullopt;

    QCryptographicHash digest(digestAlgorithm);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (qint64 left = rest.end - rest.begin; left > 0;) {
        const qint64 n = source.read(chunk.data(), std::min(left, chunkBytes));
        if (n <= 0)
            return changed();
        digest.addData(QByteArrayView(chunk.constData(), n));
        if (out.write(chunk.constData(), n) != n)
            return std::nullopt;
        left -= n;
    }
    char after = 0;
    if (!source.getChar(&after) || after != ']' || digest.result() != rest.digest)
        return changed();
    if (!out.putChar(']'))
        return std::nullopt;

    const qint64 begin = list.size();
    const qint64 end = begin + (rest.end - rest.begin);
    return Rest{begin, end, end + 1, rest.count, rest.digest};
}
