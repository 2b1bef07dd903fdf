#pragma once

#include "ClipboardItem.h"
#include "FileIdentity.h"
#include "QAEntry.h"
#include "QAListFile.h"
#include "RegularFileReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QFile;
class QIODevice;

// The files of the clipboard core under "<data location>/MireloNative":
// one folder per account ("users/<UUID>") with the history, the Q&A list,
// captured images and RTF files, plus the one-time migration of the files
// that older versions kept at the top level.
//
// Data files are opened without waiting and only when they are regular
// files: a FIFO, a socket or a device at the path is a file that cannot be
// read. A history or Q&A file that was read but does not decode is renamed
// to "<name>.unreadable-<yyyyMMdd-HHmmss>" when it is loaded, so no later
// save overwrites it, and the load or save that did so gives that name
// (the file's page shows it until the next load); if the rename fails, or
// the file could not be opened or read (it was not judged, so it stays),
// saves to that path are refused until a load reads it. A history save
// makes that load itself.
//
// Of a Q&A list past QAListFile's bounds only the first entries are loaded;
// the others stay in the file and each save of the list keeps them there,
// after the list. Each entry loaded or written here stands for the entry
// of the file with its id and the content it had when last read or written
// here (or, of an id the file held once then and holds once now, for that
// entry whatever its content), and is written as the list has it (or stays
// deleted); every other entry is kept as the file has it, once, in its
// order, whatever its id, also when the file at the path is not the one
// last read or written here (changed by another program, replaced, gone
// and back). A file that is no
// list any more is set aside, one that is gone is replaced by the list
// alone; while the file is there but cannot be opened, saves fail.
class AccountFiles
{
public:
    static QString historyFileName();   // "clipboard-items.json"
    static QString qaFileName();        // "qa-entries.json"
    static QString markerFileName();    // "legacy-data-migrated-to.txt"

    // What the page of a list says once its file was set aside as `name`:
    // "<list>未能读取：内容无法识别，已另存为“<name>”".
    static QString setAsideNotice(const QString &list, const QString &name);
    // `message` with `notice` on a line under it; either may be empty.
    static QString withNotice(const QString &message, const QString &notice);

    template<typename T>
    struct Loaded
    {
        enum class Status { Missing, Loaded, Unreadable };
        Status status = Status::Missing;
        QList<T> list; // only for Loaded
        qsizetype leftInFile = 0; // entries of the file that were not loaded
        // Why a file that is there was not read (it stays, and saves to it are
        // refused); none when it was read.
        std::optional<RegularFileReader::Failure> readFailure;
        // The name (not the path) the file was set aside as, because it did
        // not decode; empty when it was not.
        QString setAsideAs;
    };

    // Moves a file; true on success. Tests pass one that fails.
    using RenameFunction = std::function<bool(const QString &from, const QString &to)>;
    static bool renameFile(const QString &from, const QString &to);

    explicit AccountFiles(const QString &dataLocation, RenameFunction rename = &AccountFiles::renameFile);

    // Each path getter creates its folder (with parents) on access, ignoring
    // failures, except the signed-out account folder ("guest"), which is never created.
    QString rootPath() const;
    QString accountPath(const std::optional<QUuid> &account) const;
    QString historyPath(const std::optional<QUuid> &account) const;
    QString qaPath(const std::optional<QUuid> &account) const;
    QString imagesPath(const std::optional<QUuid> &account) const;
    QString richDataPath(const std::optional<QUuid> &account) const;

    // Copies the top-level history and Q&A files into the first account that
    // asks, unless the marker exists; every failure is ignored.
    void migrateLegacyDataIfNeeded(const QUuid &account);

    Loaded<ClipboardItem> loadHistory(const QUuid &account);
    Loaded<QAEntry> loadQA(const QUuid &account);
    // What a save of the history came to.
    struct HistorySave
    {
        enum class Outcome {
            Saved,
            WriteFailed, // encoding, writing or committing failed: the file keeps its old content
            Unread,      // the file left in place at a load still does not read: nothing written
            FileReads,   // it reads now, and was not written over
        };
        Outcome outcome = Outcome::Saved;
        QList<ClipboardItem> fileEntries; // for FileReads: what the file holds
        QString setAsideAs; // the file left in place read again but did not decode: set aside as this name
    };
    // Atomic. A file left in place at a load is loaded again first; once it
    // reads, a list that does not hold its entries would lose them, so saves
    // stay refused (FileReads, with the entries) until one comes with them
    // merged in: `merged` names the entries it holds, and must be what the
    // file holds still.
    HistorySave saveHistory(const QUuid &account, const QList<ClipboardItem> &items,
                            const std::optional<QList<ClipboardItem>> &merged = std::nullopt);
    // Whether the history file was left in place, not read, by the last load
    // or save: the next save loads it again.
    bool historyUnread(const QUuid &account) const;
    // The same; gives how many entries the file holds past the list (the
    // entries not loaded), nothing when the list was not stored. `restUnread`
    // is set when that is because the file holding those entries could not
    // be opened; `setAsideAs` to the name the file was set aside as, when
    // it held no list any more.
    std::optional<qsizetype> saveQA(const QUuid &account, const QList<QAEntry> &entries, bool *restUnread = nullptr,
                                    QString *setAsideAs = nullptr);
    // The same with the list already in its stored form (QAEntry::listToJsonBytes).
    std::optional<qsizetype> saveQAJson(const QUuid &account, const QByteArray &json, const QList<QAEntry> &entries,
                                        bool *restUnread = nullptr, QString *setAsideAs = nullptr);

private:
    // A Q&A file of which only a part was loaded.
    struct QAPart
    {
        QAListFile::Known known;          // what the list stands for in the file last read or written here
        QAListFile::Rest rest;            // where the other entries lie in that file
        std::optional<FileIdentity> file; // that file
    };

    template<typename T, typename Decode>
    Loaded<T> load(const QString &path, Decode decode, FileIdentity *identity = nullptr);
    template<typename T>
    static bool decodeWhole(QFile &file, Loaded<T> &loaded);
    // Gives the name the file now has; empty when it could not be moved.
    QString setAside(const QString &path);
    // Writes the list with the entries of the file at `path` that were not loaded.
    std::optional<qsizetype> saveQAWithRest(const QString &path, QAPart &part, const QByteArray &json,
                                            const QList<QAEntry> &entries, bool *restUnread, QString *setAsideAs);
    bool write(const QString &path, const QByteArray &bytes, FileIdentity *written = nullptr);
    bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, FileIdentity *written = nullptr);

    QString m_dataLocation;
    RenameFunction m_rename;
    QSet<QString> m_blockedPaths; // unreadable files that could not be set aside
    QHash<QString, QAPart> m_qaParts; // by file
};
