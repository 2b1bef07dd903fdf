#pragma once

#include "AccountFiles.h"
#include "QAEntry.h"
#include "QAImport.h"
#include "QARecognizer.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class FileChooser;

// The signed-in account's Q&A list as the store publishes it: loaded from
// the account's file, stored there after every change, merged with imports
// and written to exports. Imports and exports run on workers, one at a
// time; a load still under way is waited for without the window waiting,
// so they always work on the list the load brings. An entry is not taken
// while the list loads: a large file's load may outlast what a quit waits
// for, and an entry held for it would then be lost. Lives on the main thread.
class QAList : public QObject
{
    Q_OBJECT

public:
    // The signed-in account, asked at every save (none: nothing is written).
    using AccountSource = std::function<std::optional<QUuid>()>;
    // Runs `work` (on the file known by `key`) on the list's file thread,
    // after every task asked for there before, and what it gives back here
    // afterwards (unless the store has gone meanwhile).
    using FileWork = std::function<std::function<void()>()>;
    using FileWriter = std::function<void(const QString &key, FileWork work)>;

    // `files` is shared with the tasks on the file thread.
    QAList(std::shared_ptr<AccountFiles> files, AccountSource account, FileWriter writer, QObject *parent = nullptr);

    const QList<QAEntry> &entries() const { return m_entries; }
    // Entries of a list file past QAListFile's bounds that were not loaded.
    qsizetype leftInFile() const { return m_leftInFile; }
    // entries() prepared for recognition.
    const std::shared_ptr<const QARecognizer> &recognizer() const { return m_recognizer; }
    // "正在导入…" or "正在导出…" while a transfer runs, then why it failed;
    // else why the list's last save failed; else why its file could not be
    // read; else empty. Under it, until the next load, the name the file
    // was set aside as when it did not decode (at a load or a save).
    QString transferMessage() const;
    bool isTransferring() const { return m_transferring; }

    // --- loading; the store decides where and when
    struct Loaded
    {
        AccountFiles::Loaded<QAEntry> file;
        std::optional<QARecognizer> recognizer; // for the file's entries
    };
    // Reads the account's file and prepares its entries, with `onTop` put
    // in front of them as new entries are; on any one thread at a time.
    static Loaded read(AccountFiles &files, const QUuid &account, const QList<QAEntry> &onTop = {});
    // A reload: the list empties and a transfer under way is dropped.
    void clear();
    // The reload's load runs on the file thread: edits and transfers wait for publish().
    void loadStarted();
    bool isLoading() const { return m_loading; } // loadingChanged() when it changes
    // Publishes what was loaded, or a sample entry (stored) when that is
    // nothing; transfers waiting for the load go on. A file that is there
    // but could not be read gives no sample: the list stays empty until the
    // file reads (see readAgain).
    void publish(Loaded &loaded);
    // While the file could not be read: reads it again, off this thread.
    // Once it reads, its entries become the list, with those added
    // meanwhile on top, and the list is stored. Every save does the same.
    void readAgain();

    // --- edits; each publishes the list and stores it (after a load under way)
    // Not while the list loads: then nothing changes and it gives false.
    bool saveEntry(const QAEntry &entry);
    void removeEntry(const QAEntry &entry);
    void save();

    // --- transfers through the chooser's panels; a call while one runs does nothing
    void importFile(FileChooser &chooser);
    void exportFile(FileChooser &chooser, bool asTemplate);

Q_SIGNALS:
    void entriesChanged(); // also when leftInFile() changed
    void loadingChanged();
    void transferChanged();
    void replaced(); // an import was merged (or merged nothing), or the file read again: recognise again

private:
    void setEntries(const QList<QAEntry> &entries, QARecognizer prepared);
    void setEntries(const QList<QAEntry> &entries);
    // Stores the list; gives the entries left in the file, or nothing and
    // whether that is because the file holding them could not be opened,
    // and the name the file was set aside as if it held no list any more.
    using Store = std::function<std::optional<qsizetype>(AccountFiles &, const QUuid &, bool *restUnread,
                                                         QString *setAsideAs)>;
    void write(Store store);
    void saved(quint64 generation, quint64 save, std::optional<qsizetype> left, bool restUnread,
               const QString &setAsideAs = QString());
    void noteSetAside(const QString &name);
    // A file's list, as loaded, becomes the list.
    void takeLoaded(Loaded &loaded);
    void setLoading(bool loading);
    void readFinished(quint64 generation, quint64 revision, Loaded loaded);
    // While a load runs, keeps `task` for after it, and says so.
    bool heldUntilLoaded(std::function<void()> task);
    void whenLoaded(std::function<void()> task); // now, or after a load under way
    void applyImport(QFuture<QAImport::Merged> job);
    void beginTransfer(const QString &message);
    void endTransfer(const QString &message);
    void clearMessage();

    std::shared_ptr<AccountFiles> m_files;
    AccountSource m_account;
    FileWriter m_writer;

    QList<QAEntry> m_entries;
    qsizetype m_leftInFile = 0;
    // Why the file, which is there, could not be read; meanwhile nothing is stored.
    std::optional<RegularFileReader::Failure> m_readFailure;
    bool m_reading = false; // readAgain() under way
    QString m_setAsideNotice; // the file was set aside since the load
    std::shared_ptr<const QARecognizer> m_recognizer = std::make_shared<const QARecognizer>();
    quint64 m_revision = 0;   // counts the changes of m_entries
    quint64 m_generation = 0; // counts the reloads: what a worker or a save reports counts only within its own
    bool m_loading = false;
    QList<std::function<void()>> m_afterLoad;
    quint64 m_saves = 0;      // counts the saves asked for
    enum class SaveFailure { write, restUnread };
    std::optional<SaveFailure> m_saveFailure; // why the last save that reported failed
    std::optional<quint64> m_importSave; // the save an import waits for before it ends
    QString m_importMessage;  // what that import ends with
    bool m_transferring = false;
    QString m_transferMessage;
};
