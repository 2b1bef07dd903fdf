#include "QAListFile.h"

#include "JsonArrayScanner.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QIODevice>
#include <QList>
#include <QSet>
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

// What a batch's entries are: their ids, and the digests of those asked for (empty for the others).
struct Judged
{
    QList<QUuid> ids;
    QList<QByteArray> digests;
};

// Decodes batches of entries on the thread pool, a few at a time (a million
// entries take seconds to decode on one thread), and hands each batch with
// what its entries are to `done`, in the order added.
class BatchJudge
{
public:
    using Done = std::function<bool(const Batch &, const Judged &)>;
    explicit BatchJudge(Done done) : m_done(std::move(done)) {}
    // Also digests the entries with an id of `digested`.
    BatchJudge(QSet<QUuid> digested, Done done) : m_done(std::move(done)), m_digested(std::move(digested)) {}

    // False once a batch is no list of entries, or `done` refused one.
    bool add(Batch batch)
    {
        QByteArray list;
        list.reserve(batch.bytes.size() + 2);
        list.append('[');
        list.append(batch.bytes);
        list.append(']');
        m_judging.append({std::move(batch), QtConcurrent::run([list = std::move(list), digested = m_digested] {
                              std::optional<Judged> judged;
                              if (const std::optional<QList<QAEntry>> entries = QAEntry::listFromJsonBytes(list)) {
                                  judged = Judged{QAEntry::idsOf(*entries), {}};
                                  if (!digested.isEmpty()) {
                                      judged->digests.resize(entries->size());
                                      for (qsizetype i = 0; i < entries->size(); ++i) {
                                          if (digested.contains(entries->at(i).id))
                                              judged->digests[i] = QAListFile::digestOf(entries->at(i));
                                      }
                                  }
                              }
                              return judged;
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
        const std::optional<Judged> judged = judging.result();
        m_failed = !judged || !m_done(batch, *judged);
    }

    Done m_done;
    QSet<QUuid> m_digested;
    QList<std::pair<Batch, QFuture<std::optional<Judged>>>> m_judging;
    bool m_failed = false;
};

// How often `id` is in `sorted`.
qsizetype countIn(const QList<QUuid> &sorted, const QUuid &id)
{
    const auto [from, to] = std::equal_range(sorted.cbegin(), sorted.cend(), id);
    return to - from;
}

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
    BatchJudge judging([&restIds](const Batch &, const Judged &judged) {
        restIds.append(judged.ids);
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

QByteArray QAListFile::digestOf(const QAEntry &entry)
{
    QCryptographicHash digest(digestAlgorithm);
    digest.addData(entry.id.toRfc4122());
    for (const QString *field : {&entry.question, &entry.answer, &entry.aliases, &entry.keywords, &entry.category,
                                 &entry.note}) {
        // With its length, so that text moved from one field to the next tells.
        const qint64 size = field->size();
        digest.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        digest.addData(QByteArrayView(reinterpret_cast<const char *>(field->constData()), size * qint64(sizeof(QChar))));
    }
    digest.addData(entry.enabled ? QByteArrayView("1") : QByteArrayView("0"));
    return digest.result();
}

QAListFile::Known QAListFile::known(const QList<QAEntry> &entries, const Known &before)
{
    Known known;
    for (const QAEntry &entry : entries)
        known[entry.id].append(digestOf(entry));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // The list's entries with the id stand for those it had: each one
        // unchanged for itself, each edited one for another; those left
        // over were deleted here, and stay so.
        QList<QByteArray> &listed = known[it.key()];
        QList<QByteArray> deleted = it.value();
        qsizetype edited = 0;
        for (const QByteArray &content : std::as_const(listed)) {
            if (!deleted.removeOne(content))
                ++edited;
        }
        deleted.remove(0, std::min(edited, deleted.size()));
        listed += deleted;
    }
    return known;
}

QAListFile::Claims QAListFile::claims(const Known &known, const QList<QUuid> &ids, const Rest &rest)
{
    QHash<QUuid, qsizetype> listed;
    for (const QUuid &id : ids)
        ++listed[id];
    Claims claims;
    claims.reserve(std::max(known.size(), listed.size()));
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        claims.insert(it.key(), Claim{it.value(), 0, false});
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (!claims.contains(it.key()))
            claims.insert(it.key(), Claim());
    }
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        const qsizetype inList = listed.value(it.key());
        it->takesOver = std::max<qsizetype>(0, inList - it->contents.size());
        it->sole = it->contents.size() == 1 && inList <= 1 && countIn(rest.ids, it.key()) == 0;
    }
    return claims;
}

bool QAListFile::takesOver(const Claims &claims, const Rest &rest)
{
    for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
        if (it->takesOver > 0 && countIn(rest.ids, it.key()) > 0)
            return true;
    }
    return false;
}

std::optional<QAListFile::Rest> QAListFile::carryOver(QIODevice &out, const QByteArray &json, QIODevice &source,
                                                      Claims &claims, SourceFailure *failure)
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

    Claims left = claims;  // what is still to be found
    QSet<QUuid> guessed;   // ids whose one entry was taken though its content changed
    QList<QUuid> repeated; // of those, the ids the file holds more entries with
    // Whether the list stands for the file's entry `id` with content `digest`.
    const auto claimed = [&](const QUuid &id, const QByteArray &digest) {
        const auto claim = left.find(id);
        if (claim == left.end())
            return false;
        if (claim->sole && guessed.contains(id)) {
            repeated.append(id);
            return false;
        }
        if (claim->contents.removeOne(digest)) {
            claim->sole = false;
            return true;
        }
        if (claim->sole) {
            guessed.insert(id);
            return true;
        }
        if (claim->takesOver > 0) {
            --claim->takesOver;
            return true;
        }
        return false;
    };

    qint64 written = list->size();
    qint64 restBegin = written;
    bool writeFailed = false;
    QCryptographicHash digest(digestAlgorithm);
    QList<QUuid> carried;
    QSet<QUuid> digested;
    digested.reserve(claims.size());
    for (auto it = claims.keyBegin(); it != claims.keyEnd(); ++it)
        digested.insert(*it);
    BatchJudge judging(std::move(digested), [&](const Batch &batch, const Judged &judged) {
        if (judged.ids.size() != batch.entries.size())
            return false;
        for (qsizetype i = 0; i < judged.ids.size(); ++i) {
            // Once claims were taken back, what follows is only looked through for more of them.
            if (claimed(judged.ids.at(i), judged.digests.value(i)) || !repeated.isEmpty())
                continue;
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
            carried.append(judged.ids.at(i));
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
    if (!repeated.isEmpty()) {
        for (const QUuid &id : std::as_const(repeated))
            claims[id].sole = false;
        return failed(SourceFailure::idRepeated);
    }
    if (!out.putChar(']'))
        return std::nullopt;
    return Rest{carried.isEmpty() ? written : restBegin, written, written + 1, carried.size(), digest.result(),
                sorted(std::move(carried))};
}
