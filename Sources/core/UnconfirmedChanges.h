#pragma once

#include "ClipboardItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// What this machine did to an account's history since the cloud last
// answered an upload with success: the entries added here (captures,
// imports), the fields edited here and the entries deleted here. Kept in
// the account folder, so a change whose upload failed, was cut short by
// quitting or never started survives a restart and is taken up by the next
// pull instead of being replaced by the cloud's list.
//
// Each change is recorded, and its file written, before the history file is
// written: a crash between the two leaves a record of a change the history
// may lack, which a merge handles, never a change without its record. (A
// writer set by the owner takes over the writing and keeps that order.)
//
// A change stays recorded until an upload that carried it succeeds: every
// record holds the number of the change, and an upload names the changes
// its snapshot carries with their numbers (carriedBy()). A change made again
// since has a new number and stays. Numbers only grow during a run; records
// read from the file get new ones, so an upload started before they were
// read never confirms them.
//
// While the history file is left unread, the versions here of the entries
// added or edited here are in that file only: no upload carries them, and
// they wait for the file (historyFileUnread(), mergeHistoryFile()).
class UnconfirmedChanges
{
public:
    enum Field { Favorite = 0x1, Pinned = 0x2, Note = 0x4 };

    // What one upload carries: the changes, by id, with their numbers, and
    // for an edit the fields whose values here it holds.
    struct Carried
    {
        struct Change
        {
            quint64 number = 0;
            int fields = 0;
        };
        QHash<QUuid, Change> changes;
    };

    static QString fileName(); // "unconfirmed-changes.json"

    // Writes the file's new content; the default writes it atomically at once.
    using Writer = std::function<void(const QString &path, const QByteArray &content)>;
    void setWriter(Writer writer) { m_writer = std::move(writer); }

    // What the file at a path held, read on any thread (the store reads it
    // on its file thread, with the history it covers).
    struct Record;
    static Record read(const QString &filePath);
    // Takes the account's file as `record` read it (none: nothing
    // unconfirmed). A file that does not decode counts every entry of
    // `history` as added here, so a merge keeps them all; so does a FIFO,
    // socket or device at its path, which is then left there, and nothing is
    // written until the next load.
    void load(const QUuid &account, const QString &filePath, const Record &record,
              const QList<ClipboardItem> &history);
    // Signed out: nothing is recorded.
    void unload();

    bool isEmpty() const { return m_changes.isEmpty(); }

    // Each writes the file (through the writer) when it changed a record;
    // nothing while unloaded.
    void added(const QList<QUuid> &ids);
    void edited(const QUuid &id, Field field);
    void deleted(const QUuid &id);

    // The history file was not read: the entries of the changes loaded, now
    // or later until unload(), are not in the history, and their versions
    // here wait for the file. Deletions need no entry and do not wait.
    void historyFileUnread();

    // What an upload of the first `sent` entries of `history` carries: the
    // entries added or edited here that it holds, or that left the history
    // here (it holds no version the cloud would need), and the deletions of
    // entries it does not hold. Nothing that waits for the history file.
    Carried carriedBy(const QList<ClipboardItem> &history, qsizetype sent) const;
    // The cloud answered 2xx to an upload of `account`'s history that
    // carried `carried`: those changes are there now, unless made again since.
    void confirm(const QUuid &account, const Carried &carried);

    // The history after a pull brought `cloud` while changes are recorded:
    // the cloud's list with the entries deleted here taken out and the
    // fields edited here set to their values in `local`, and the entries
    // added here that the cloud lacks, all newest first by creation time.
    // Nothing is cut: a pull keeps every entry of both machines. Entries of
    // the same time keep their order: those added here first, as in `local`,
    // then the cloud's, as in its list. An entry added here that the cloud
    // has comes as it is here. An entry only edited here that the cloud no
    // longer has stays gone: it was deleted elsewhere, and a pin, favourite
    // or note made here does not bring back what another machine removed.
    QList<ClipboardItem> merge(const QList<ClipboardItem> &cloud, const QList<ClipboardItem> &local) const;
    // The history once its file, unread before, reads: the file plays the
    // cloud's part, every entry of `local` counts as added here, and the
    // entries in `deleted` and those recorded as deleted as deleted here, so
    // both lists' entries stay, each once, newest first, the version here
    // where both hold one. For a change that waited for the file, the file
    // holds the version here: its entry, or its edited fields, come from the
    // file, but for fields changed here since. Nothing waits any more, and
    // the entries only the file held are recorded as added (the cloud may
    // never have had them).
    QList<ClipboardItem> mergeHistoryFile(const QList<ClipboardItem> &file, const QList<ClipboardItem> &local,
                                          QSet<QUuid> deleted);

private:
    enum class Kind { Added, Edited, Deleted };
    // For a change that waits for the history file: the entry itself is there.
    static constexpr int WholeEntry = 0x8;
    struct Change
    {
        Kind kind = Kind::Edited;
        int fields = 0; // Field flags, for Edited
        quint64 number = 0;
        // What of the version here only the unread history file holds:
        // Field flags, and WholeEntry for an entry added here.
        int inFile = 0;
    };

    void record(const QUuid &id, Kind kind, int fields, int inFile = 0);
    void waitForHistoryFile();
    static QList<ClipboardItem> merge(const QList<ClipboardItem> &cloud, const QList<ClipboardItem> &local,
                                      const QHash<QUuid, Change> &changes);
    void save() const;
    static std::optional<QHash<QUuid, Change>> decode(const QByteArray &bytes);
    QByteArray encode() const;

public:
    struct Record
    {
        bool present = false; // something is at the path
        bool keepOut = false; // and it is no regular file: it is left there
        std::optional<QHash<QUuid, Change>> changes; // none: it did not read or decode
    };

private:
    std::optional<QUuid> m_account;
    QString m_filePath;
    QHash<QUuid, Change> m_changes;
    bool m_keepOut = false; // something else than a file is where the file goes: it is not written
    bool m_historyUnread = false; // changes loaded wait for the history file
    quint64 m_lastNumber = 0;
    Writer m_writer;
};
