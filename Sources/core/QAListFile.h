#pragma once

#include "QAEntry.h"
#include "QAImport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>
#include <optional>

class QIODevice;

// The stored Q&A list (a JSON array of entries) loaded only as far as its
// bounds: older versions imported lists of a million entries, which cost
// every launch seconds and a gigabyte. The entries past the bounds are
// judged by the same rule as the loaded ones, a few at a time, and not kept;
// every save copies them back after the list, byte for byte, so nothing of
// the user's file is lost, and whether a file loads does not depend on how
// much of it is loaded.
class QAListFile
{
public:
    // A list the import accepts (its entries, 1 MiB as CSV) loads whole.
    static constexpr qsizetype maxEntries = QAImport::maxEntries;
    static constexpr qint64 maxBytes = qint64(4) << 20;

    // The entries left in the file: bytes [begin, end) of a file of fileSize
    // bytes, inside its array.
    struct Rest
    {
        qint64 begin = 0;
        qint64 end = 0;
        qint64 fileSize = 0;
        qsizetype count = 0;
        QByteArray digest; // of its bytes: tells a rest that changed on disk from the one judged
        QList<QUuid> ids;  // of its entries, sorted; an id the file repeats is there as often
    };

    struct Read
    {
        QList<QAEntry> entries;
        std::optional<Rest> rest; // none when the whole list was read
    };
    // The leading entries that end within both bounds (none when the first
    // alone is past them), and where the rest lies. Nothing when the file is
    // no JSON array of entries (after a UTF-8 byte order mark, if any), past
    // the bounds or not.
    static std::optional<Read> read(QIODevice &file, qsizetype maxEntries = QAListFile::maxEntries,
                                    qint64 maxBytes = QAListFile::maxBytes);

    // Writes `json` (a list in its stored form, QAEntry::listToJsonBytes) with
    // the rest of `source` (the file the rest was found in) after its entries;
    // gives where the rest now lies in what was written. Nothing when a write
    // failed or `source` no longer holds that rest where it was read; the
    // latter also sets `sourceChanged`.
    static std::optional<Rest> write(QIODevice &out, const QByteArray &json, QIODevice &source, const Rest &rest,
                                     bool *sourceChanged = nullptr);

    // What the entries of a list stand for in its file: per id, the content
    // (digestOf) of each entry of the list as it was last read or written
    // here, also once deleted here.
    using Known = QHash<QUuid, QList<QByteArray>>;
    // Tells entries apart by every field, however their file lays them out.
    static QByteArray digestOf(const QAEntry &entry);
    // What a list just read, or just written, stands for: `known` of the list
    // written before, if any, keeps the contents of the entries deleted since.
    static Known known(const QList<QAEntry> &entries, const Known &before = {});

    // Which entries of a file the list being written stands for, per id.
    struct Claim
    {
        QList<QByteArray> contents; // each the entry of the file with the id and that content
        qsizetype takesOver = 0;    // and as many of the first other entries with the id (an import keeps ids)
        // The file held the id once: its one entry, whatever its content, while it still holds the id once.
        bool sole = false;
    };
    using Claims = QHash<QUuid, Claim>;
    // For a list of `ids` whose file, when last read or written here, held
    // `rest` past the list.
    static Claims claims(const Known &known, const QList<QUuid> &ids, const Rest &rest);
    // Whether the list takes over one of the entries of `rest`.
    static bool takesOver(const Claims &claims, const Rest &rest);

    enum class SourceFailure {
        none,
        unreadable,
        notAList,
        // An id's one entry was taken for the list's, but the file holds more
        // with it: `claims` no longer say so, and a write again keeps it.
        idRepeated,
    };
    // Writes `json` with the entries of `source`, a whole list file read from
    // its start, after its entries: each one as it is, once, in the file's
    // order, whatever its id, but for those `claims` name; gives where those
    // now lie in what was written. Nothing when a write failed, or `source`
    // could not be read to its end or is no list of entries, or the claims
    // were taken back (`failure` says which).
    static std::optional<Rest> carryOver(QIODevice &out, const QByteArray &json, QIODevice &source, Claims &claims,
                                         SourceFailure *failure = nullptr);
};
