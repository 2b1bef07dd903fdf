#include "QAListFile.h"

#include "JsonArrayScanner.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QIODevice>
#include <QList>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>

namespace {
constexpr qint64 chunkBytes = 256 * 1024;
// The entries past the bounds are decoded this many bytes at a time, on
// the thread pool; small batches leave little of the decoding's memory
// behind in the workers' heaps.
constexpr qsizetype restBatchBytes = 64 * 1024;
// Tells a changed file from the one read, not an attacker's from ours.
constexpr QCryptographicHash::Algorithm digestAlgorithm = QCryptographicHash::Md5;

using Event = JsonArrayScanner::Event;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isBlank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// Entries, with the commas between them, decoded together.
struct Batch
{
    QByteArray bytes;
    QList<std::pair<qsizetype, qsizetype>> entries; // where each lies in bytes, when they are to be told apart
};

// Decodes batches of entries on the thread pool, a few at a time (a million
// entries take seconds to decode on one thread), and hands each batch with
// its entries' ids to `done`, in the order added.
class BatchJudge
{
public:
    using Done = std::function<bool(const Batch &, const QList<QUuid> &)>;
    explicit BatchJudge(Done done) : m_done(std::move(done)) {}

    // False once a batch is no list of entries, or `done` refused one.
    bool add(Batch batch)
    {
        QByteArray list;
        list.reserve(batch.bytes.size() + 2);
        list.append('[');
        list.append(batch.bytes);
        list.append(']');
        m_judging.append({std::move(batch), QtConcurrent::run([list = std::move(list)] {
                              std::optional<QList<QUuid>> ids;
                              if (const std::optional<QList<QAEntry>> entries = QAEntry::listFromJsonBytes(list))
                                  ids = QAEntry::idsOf(*entries);
                              return ids;
                          })});
        while (m_judging.size() > std::max(QThread::idealThreadCount(), 1))
            takeFirst();
        return !m_failed;
    }
    bool finish()
    {
        while (!m_judging.isEmpty())
            takeFirst();
        return !m_failed;
    }

private:
    void takeFirst()
    {
        auto [batch, judging] = m_judging.takeFirst();
        if (m_failed)
            return;
        const std::optional<QList<QUuid>> ids = judging.result();
        m_failed = !ids || !m_done(batch, *ids);
    }

    Done m_done;
    QList<std::pair<Batch, QFuture<std::optional<QList<QUuid>>>>> m_judging;
    bool m_failed = false;
};

QList<QUuid> sorted(QList<QUuid> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The list's entries without the "]" (and the blanks before it).
std::optional<QByteArray> openList(const QByteArray &json)
{
    const qsizetype close = json.lastIndexOf(']');
    if (close < 0)
        return std::nullopt;
    QByteArray list = json.left(close);
    while (!list.isEmpty() && isBlank(list.back()))
        list.chop(1);
    return list;
}
} // namespace

std::optional<QAListFile::Read> QAListFile::read(QIODevice &file, qsizetype maxEntries, qint64 maxBytes)
{
    // One pass over the bytes, following the JSON structure: the bytes are
    // kept while they may still belong to an entry that is loaded; past
    // that, the rest's entries are gathered a batch at a time, judged and dropped.
    JsonArrayScanner scanner;
    QByteArray head;
    bool keeping = true;    // bytes still go to head
    bool opened = false;
    qint64 headEnd = -1;    // the top-level comma after the last entry loaded, or the array's "["
    qsizetype loaded = 0;

    QByteArray unjudged;    // the rest's bytes from unjudgedFrom to the end of the chunk read
    qint64 unjudgedFrom = -1; // -1 until the rest begins
    QCryptographicHash digest(digestAlgorithm);
    QList<QUuid> restIds;
    BatchJudge judging([&restIds](const Batch &, const QList<QUuid> &ids) {
        restIds.append(ids);
        return true;
    });

    // The rest begins after headEnd; head holds its bytes read so far.
    const auto beginRest = [&] {
        unjudgedFrom = headEnd + 1;
        unjudged = head.mid(unjudgedFrom);
        head.truncate(unjudgedFrom);
    };
    // Judges the rest's entries before `at` (a top-level comma or the "]") and drops them.
    const auto judge = [&](qint64 at) {
        const qsizetype size = at - unjudgedFrom;
        if (!judging.add(Batch{unjudged.left(size), {}}))
            return false;
        const qsizetype taken = std::min(size + 1, unjudged.size()); // the comma too
        digest.addData(QByteArrayView(unjudged.constData(), at == scanner.closedAt() ? size : taken));
        unjudged.remove(0, taken);
        unjudgedFrom = at + 1;
        return true;
    };

    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qint64 chunkStart = 0;
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunkBytes);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (keeping)
            head.append(chunk.constData(), n);
        else if (unjudgedFrom >= 0 && !scanner.isClosed())
            unjudged.append(chunk.constData(), n);
        const bool scanned = scanner.feed(chunk.constData(), n, [&](Event event, qint64 pos) {
            switch (event) {
            case Event::Open:
                opened = true;
                headEnd = pos;
                if (!keeping) { // only blanks before it, and more of them than the bounds
                    unjudgedFrom = pos + 1;
                    unjudged = chunk.mid(pos + 1 - chunkStart, n - (pos + 1 - chunkStart));
                }
                return true;
            case Event::ElementEnd:
                // An entry is loaded while all loaded so far are within the bounds.
                if (keeping && scanner.elementsEnded() <= maxEntries && pos <= maxBytes) {
                    loaded = scanner.elementsEnded();
                    headEnd = pos;
                    return true;
                }
                if (keeping) {
                    keeping = false;
                    beginRest();
                }
                if (pos != scanner.closedAt() && pos - unjudgedFrom >= restBatchBytes)
                    return judge(pos);
                return true;
            case Event::Close:
                return loaded == scanner.elementsEnded() || judge(pos);
            }
            return true;
        });
        if (!scanned)
            return std::nullopt;
        chunkStart += n;
        // Past the bound no later entry can be loaded.
        if (scanner.position() > maxBytes && keeping) {
            keeping = false;
            if (opened && !scanner.isClosed())
                beginRest();
        }
    }
    if (!scanner.isClosed() || !judging.finish())
        return std::nullopt;

    Read result;
    if (loaded > 0) {
        head.truncate(headEnd); // the comma after the last entry loaded, or the "]"
        head.append(']');
        head.remove(0, scanner.markBytes());
        std::optional<QList<QAEntry>> list = QAEntry::listFromJsonBytes(head);
        if (!list)
            return std::nullopt;
        result.entries = std::move(*list);
    }
    const qsizetype entries = scanner.elementsEnded();
    if (loaded < entries)
        result.rest = Rest{headEnd + 1,        scanner.closedAt(),       scanner.position(),
                           entries - loaded,   digest.result(),          sorted(std::move(restIds))};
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
    std::optional<QByteArray> list = openList(json);
    if (!list)
        return std::nullopt;
    if (source.size() != rest.fileSize || rest.begin < 1 || !source.seek(rest.begin - 1))
        return changed();
    char before = 0;
    if (!source.getChar(&before) || (before != '[' && before != ','))
        return changed();
    if (!list->endsWith('['))
        list->append(',');
    if (out.write(*list) != list->size())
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

    const qint64 begin = list->size();
    const qint64 end = begin + (rest.end - rest.begin);
    return Rest{begin, end, end + 1, rest.count, rest.digest, rest.ids};
}

std::optional<QAListFile::Rest> QAListFile::carryOver(QIODevice &out, const QByteArray &json, QIODevice &source,
                                                      const Claims &claimed, SourceFailure *failure)
{
    const auto failed = [failure](SourceFailure why) -> std::optional<Rest> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    const std::optional<QByteArray> list = openList(json);
    if (!list || out.write(*list) != list->size())
        return std::nullopt;
    const bool listEmpty = list->endsWith('[');

    qint64 written = list->size();
    qint64 restBegin = written;
    bool writeFailed = false;
    QCryptographicHash digest(digestAlgorithm);
    QList<QUuid> carried;
    Claims passed; // of the claimed entries, how many of each id were met so far
    BatchJudge judging([&](const Batch &batch, const QList<QUuid> &ids) {
        if (ids.size() != batch.entries.size())
            return false;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (const auto claim = claimed.constFind(ids.at(i)); claim != claimed.cend()) {
                qsizetype &met = passed[ids.at(i)];
                if (met < *claim) {
                    ++met;
                    continue;
                }
            }
            const QByteArrayView entry(batch.bytes.constData() + batch.entries.at(i).first, batch.entries.at(i).second);
            const bool first = carried.isEmpty();
            if (!first || !listEmpty) {
                if (!out.putChar(',')) {
                    writeFailed = true;
                    return false;
                }
                ++written;
            }
            if (first)
                restBegin = written;
            else
                digest.addData(",");
            if (out.write(entry.data(), entry.size()) != entry.size()) {
                writeFailed = true;
                return false;
            }
            digest.addData(entry);
            written += entry.size();
            carried.append(ids.at(i));
        }
        return true;
    });

    JsonArrayScanner scanner;
    QByteArray pending;     // the source's bytes from pendingFrom on
    qint64 pendingFrom = 0;
    qint64 elementFrom = 0; // where the element being read begins, after the "[" or ","
    Batch batch;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunkBytes);
        if (n < 0)
            return failed(SourceFailure::unreadable);
        if (n == 0)
            break;
        pending.append(chunk.constData(), n);
        const bool scanned = scanner.feed(chunk.constData(), n, [&](Event event, qint64 pos) {
            if (event == Event::Open) {
                elementFrom = pos + 1;
                return true;
            }
            if (event == Event::Close)
                return true;
            const QByteArrayView entry = trimmed(QByteArrayView(pending).sliced(elementFrom - pendingFrom,
                                                                                 pos - elementFrom));
            elementFrom = pos + 1;
            if (!batch.bytes.isEmpty())
                batch.bytes.append(',');
            batch.entries.append({batch.bytes.size(), entry.size()});
            batch.bytes.append(entry);
            if (batch.bytes.size() < restBatchBytes)
                return true;
            return judging.add(std::exchange(batch, Batch()));
        });
        if (!scanned)
            return failed(writeFailed ? SourceFailure::none : SourceFailure::notAList);
        // What lies before the element being read is done with (all of it before the "[").
        const qint64 done = std::min(scanner.isOpen() ? elementFrom : scanner.position(), pendingFrom + pending.size())
            - pendingFrom;
        if (done > 0) {
            pending.remove(0, done);
            pendingFrom += done;
        }
    }
    if (!scanner.isClosed() || (!batch.bytes.isEmpty() && !judging.add(std::move(batch))) || !judging.finish())
        return failed(writeFailed ? SourceFailure::none : SourceFailure::notAList);
    if (!out.putChar(']'))
        return std::nullopt;
    return Rest{carried.isEmpty() ? written : restBegin, written, written + 1, carried.size(), digest.result(),
                sorted(std::move(carried))};
}
