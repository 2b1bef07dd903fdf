#pragma once

#include "AccountFileWork.h"
#include "AccountFiles.h"
#include "CalculatorEngine.h"
#include "ClipCategory.h"
#include "ClipboardItem.h"
#include "QAEntry.h"
#include "QAImport.h"
#include "QARecognition.h"
#include "QARecognitionRunner.h"
#include "QARecognizer.h"
#include "SidebarSection.h"
#include "UnconfirmedChanges.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AuthRequest;
class AuthStore;
class CalculatorKeyMonitor;
class Clipboard;
class ClipboardCapture;
class ClipboardSnapshot;
class CloudSync;
class FileChooser;
class QAList;
class QTimer;
struct RunningApplication;
class SettingsStore;
class Workspace;

// The one central store of the clipboard core: the signed-in account's
// history and Q&A list with their files, capture from the clipboard, cloud
// mirroring of the history, Q&A recognition, the calculator and the legacy
// import. Lives on the main thread.
//
// Every published property's NOTIFY signal fires on every assignment, also
// an unchanged one; read the property from the slot.
class ClipboardStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ClipboardItem> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QList<QAEntry> qaEntries READ qaEntries NOTIFY qaEntriesChanged)
    Q_PROPERTY(qsizetype qaEntriesLeftInFile READ qaEntriesLeftInFile NOTIFY qaEntriesChanged)
    Q_PROPERTY(SidebarSection selectedSection READ selectedSection WRITE setSelectedSection NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString qaQuestion READ qaQuestion NOTIFY qaQuestionChanged)
    Q_PROPERTY(QString qaAnswer READ qaAnswer NOTIFY qaAnswerChanged)
    Q_PROPERTY(QString qaMatchedQuestion READ qaMatchedQuestion NOTIFY qaMatchedQuestionChanged)
    Q_PROPERTY(bool hasQAMatch READ hasQAMatch NOTIFY qaAnswerChanged)
    Q_PROPERTY(bool isRecognizingQA READ isRecognizingQA NOTIFY qaAnswerChanged)
    Q_PROPERTY(QString calculatorDisplay READ calculatorDisplay NOTIFY calculatorDisplayChanged)
    Q_PROPERTY(QString calculatorExpression READ calculatorExpression NOTIFY calculatorExpressionChanged)
    Q_PROPERTY(QStringList calculatorHistory READ calculatorHistory WRITE setCalculatorHistory NOTIFY calculatorHistoryChanged)
    Q_PROPERTY(QString migrationMessage READ migrationMessage NOTIFY migrationMessageChanged)
    Q_PROPERTY(QString qaTransferMessage READ qaTransferMessage NOTIFY qaTransferMessageChanged)
    Q_PROPERTY(bool isTransferringQA READ isTransferringQA NOTIFY isTransferringQAChanged)
    Q_PROPERTY(bool isLoadingQA READ isLoadingQA NOTIFY isLoadingQAChanged)
    Q_PROPERTY(QString historySaveMessage READ historySaveMessage NOTIFY historySaveMessageChanged)

public:
    // The folder under which "MireloNative" lives (the user's data location).
    static QString defaultDataLocation();

    // The history, in the bytes of the cloud's answer ({"items":[...]}),
    // stays within this: the answer is read up to 64 MiB, and a service may
    // write the same list a little longer (spacing, number forms). The file
    // is the same list without the envelope. Oldest entries leave to keep it.
    static constexpr qint64 maxHistoryBytes = qint64(63) * 1024 * 1024;

    // Reloads once here and once more right after (queued), then after
    // every assignment of authStore.currentUser. The collaborators must
    // outlive the store.
    ClipboardStore(AuthStore &authStore, Clipboard &clipboard, Workspace &workspace, SettingsStore &settings,
                   const QString &dataLocation = defaultDataLocation(), QObject *parent = nullptr);
    ~ClipboardStore() override;

    // The open and save panels of the imports and exports; none (the
    // default) answers every panel as cancelled. Must outlive the store or
    // be replaced first.
    void setFileChooser(FileChooser *chooser) { m_fileChooser = chooser; }
    // Asked on every key press: whether the calculator page is what the user
    // sees (signed in, window active, nothing over it). Without one the
    // keyboard never reaches the calculator.
    void setCalculatorGate(std::function<bool()> gate) { m_calculatorGate = std::move(gate); }

    // --- published state
    const QList<ClipboardItem> &items() const { return m_items; }
    const QList<QAEntry> &qaEntries() const;
    // Entries of a list file past QAListFile's bounds (an older version's)
    // that were not loaded: they are neither shown, recognised nor exported,
    // and stay in the file, after the list, through every save.
    qsizetype qaEntriesLeftInFile() const;
    SidebarSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(SidebarSection section); // the navigation assigns it directly
    QString qaQuestion() const { return m_qaQuestion; }
    QString qaAnswer() const { return m_qaAnswer; }
    QString qaMatchedQuestion() const { return m_qaMatchedQuestion; }
    // Whether the last recognition matched an entry (its question may be empty).
    bool hasQAMatch() const { return m_qaHasMatch; }
    // Whether a long question is still being recognised (off the main
    // thread); meanwhile nothing is matched. Both change with qaAnswer.
    bool isRecognizingQA() const { return m_qaRunner.isRunning(); }
    QString calculatorDisplay() const { return m_calculator.display(); }
    QString calculatorExpression() const { return m_calculator.expression(); }
    const QStringList &calculatorHistory() const { return m_calculator.history(); }
    void setCalculatorHistory(const QStringList &history); // the calculator page empties it directly
    QString migrationMessage() const { return m_migrationMessage; }
    // What the last Q&A import or export came to: "正在导入…" or "正在导出…"
    // while it runs, then why it failed, or empty once it succeeded; without
    // such a message, why the list's last save failed. Under it, until the
    // next load, the name the list file was set aside as when it did not decode.
    QString qaTransferMessage() const;
    bool isTransferringQA() const;
    // Why the history cannot be saved ("剪贴板历史未能保存：…"): its last save
    // failed, or its file did not read at the load; empty once a save
    // succeeds. A history file that did not read is tried again at every
    // save; once it reads, its entries are merged into the history (as a
    // pull's are, everything here counting as changed here) and the whole is
    // saved and uploaded. Under it, until the next load, the name the file
    // was set aside as when it did not decode (at the load or a save).
    QString historySaveMessage() const { return AccountFiles::withNotice(m_historySaveMessage, m_historySetAside); }

    // --- history queries and edits (entries are matched by id only)
    // Display order: pinned first, then newest first; stable.
    QList<ClipboardItem> filteredItems(ClipCategory category, const QString &search, bool favoritesOnly) const;
    void toggleFavorite(const ClipboardItem &item);
    void togglePinned(const ClipboardItem &item);
    void setNote(const QString &note, const ClipboardItem &item);
    void deleteItem(const ClipboardItem &item); // "delete" is a C++ keyword

    // --- re-copy; each opens the 0.35 s window in which clipboard changes are
    // not captured, and what it writes is never captured while the clipboard holds it
    void copy(const ClipboardItem &item);
    void copyAnswer(); // does nothing while qaAnswer is empty

    // --- Q&A recognition and editing
    void setQAQuestion(const QString &text);
    // Makes the clipboard's plain text the question, unchanged (no text
    // empties it). The text is read without the window waiting; a question
    // set meanwhile, or another section chosen, wins over it.
    void readQAQuestionFromClipboard();
    void updateQAAnswer();
    std::optional<QARecognition> recognize(const QString &text) const;
    // Not while the Q&A list loads (isLoadingQA): then nothing is saved and
    // it gives false. An entry held for a load that outlasts a quit's wait,
    // or is cut short by a sign-out, would be lost without a word.
    bool saveQA(const QAEntry &entry);
    void removeQA(const QAEntry &entry);

    // --- Q&A import and export (through the file chooser's panels)
    // The panel is shown here; the file is read, decoded and merged (or
    // written) on a worker thread and the result applied here afterwards, as
    // long as no reload came between; both work on the list a load under way
    // brings, without the window waiting for it. One at a time: a call while
    // one runs does nothing. Outcomes are published in qaTransferMessage.
    void importQA();
    void exportQA(bool asTemplate = false);

    // --- calculator
    void calculatorInput(const QString &key);

    // --- legacy history import (reports in migrationMessage)
    void importLegacyCopyQ();

    // --- storage of the signed-in account; both do nothing while signed out.
    // The files are read and written on threads of the store's own (see
    // AccountFileWork), never here, one after another in the order asked; a
    // write waiting there is replaced by a newer one of the same file. While
    // a list loads it shows none of its file. Copies are captured meanwhile
    // and, once the history is in, put on top of it (each once, newest
    // first) and saved; an edit, import or export meanwhile goes on once its
    // list is, but a Q&A entry is not saved (see saveQA).
    void saveItems();      // writes the history file and schedules the upload
    void saveQAEntries(); // writes the Q&A file
    // While the Q&A file could not be read (qaTransferMessage says so), reads
    // it again; once it reads, it is the list, with entries added meanwhile.
    // Every save of the list tries the same; the Q&A page asks when it is shown.
    void readQAFileAgain();
    // Waits until every read and write of the files asked for so far is done
    // and a load under way, and what the saves came to, is published. The
    // store's destruction (quitting) waits the same way, but not past a
    // file that does not answer (AccountFileWork::quit).
    void flushFiles();
    // Whether this reload's history or Q&A list is still being read.
    bool isLoadingFiles() const;
    // Whether this reload's Q&A list is still being read.
    bool isLoadingQA() const;

    // Sends an upload that is still inside its delay right now and returns
    // its request (nullptr when none was waiting), so a sign-out can let it
    // finish before the token is revoked. Also run when the account changes.
    AuthRequest *flushPendingUpload();

    // The signed-in account's folders, created on access; for the importers.
    QString imagesPath() const;
    QString richDataPath() const;

    // The bytes of a file an entry names (its image or RTF file, a thumbnail),
    // read only when the path resolves, links followed, to a regular file of
    // at most maxSize bytes inside the signed-in account's folder. Paths come
    // from the history file and the cloud, so a FIFO, a device or another
    // private file gives nothing; so does every path while signed out.
    std::optional<QByteArray> readEntryFile(const QString &path, qint64 maxSize) const;

    // --- for tests
    // Runs one capture step at once, as the poll timer's next tick would, and
    // returns once its reads (and those of changes made meanwhile) are done.
    void pollPasteboardNow();
    // Stops the clock of the ignore window at `msSinceEpoch` (none: the wall clock again).
    void setClockForTesting(std::optional<qint64> msSinceEpoch) { m_frozenClockMs = msSinceEpoch; }
    // A smaller bound than maxHistoryBytes, so a test needs no 60 MiB of text.
    void setMaxHistoryBytesForTesting(qint64 bytes) { m_maxHistoryBytes = bytes; }
    // Runs `task` on the history's file thread (or the Q&A list's), after
    // what is queued there: a test holds a load or a write back with it.
    void runOnFileThreadForTesting(std::function<void()> task, bool qaList = false);

Q_SIGNALS:
    void itemsChanged();
    void qaEntriesChanged();
    void selectedSectionChanged();
    void qaQuestionChanged();
    void qaAnswerChanged();
    void qaMatchedQuestionChanged();
    void calculatorDisplayChanged();
    void calculatorExpressionChanged();
    void calculatorHistoryChanged();
    void migrationMessageChanged();
    void qaTransferMessageChanged();
    void isTransferringQAChanged();
    void isLoadingQAChanged();
    void historySaveMessageChanged();

private:
    void setItems(const QList<ClipboardItem> &items);
    void setQAQuestionText(const QString &text);
    void setQAAnswer(const QString &text);
    void setQAMatchedQuestion(const QString &text);
    void showQAMatch(const std::optional<QARecognition> &match);
    void setMigrationMessage(const QString &text);

    void reloadForCurrentUser();
    // Saves copies taken while `account`'s history loaded, on top of its file, after the load.
    void keepCapturedInFiles(const QUuid &account, const QList<ClipboardItem> &captured);
    // Whether a load's result still belongs to what the store shows.
    bool isLoadCurrent(quint64 reload, const QUuid &account) const;
    void publishHistory(AccountFileWork::HistoryLoad &loaded);
    // While the history loads, keeps `task` for when it is in; false once it is.
    bool whenHistoryLoaded(std::function<void()> task);
    struct HistoryWrites;
    // Writes what waits in m_historyWrites, on the history's file thread.
    void writeHistoryFiles();
    void saveItemsLocally();
    // What a save of the history came to, reported from where it ran.
    void historySaved(quint64 reload, const AccountFiles::HistorySave &result);
    void mergeHistoryFile(const QList<ClipboardItem> &fileEntries);
    // `setAsideAs`: the history file was set aside as that name just now.
    void setHistorySaveMessage(const QString &text, const QString &setAsideAs = QString());
    void syncFromCloud();
    void scheduleRemoteSync();
    void installPasteboardMonitor();
    void pollPasteboard();
    // Reads `formats` for a capture of the content seen at `changeCount`.
    void readForCapture(const QStringList &formats, int changeCount);
    void captureRead(const ClipboardSnapshot &snapshot, const QStringList &formats, int changeCount);
    // A read or conversion of a capture: for which change, load and account.
    struct CaptureStep
    {
        int changeCount = 0;
        quint64 reload = 0;
        std::optional<QUuid> account;
    };
    struct ImageConversion
    {
        QFuture<std::optional<ClipboardItem>> future;
        CaptureStep step;
    };
    // Converts and writes a captured picture off the window's thread, then keeps its entry.
    void convertCapturedImage(std::function<std::optional<ClipboardItem>()> convert, int changeCount);
    // Whether a step's result still belongs to what the store shows.
    bool isCurrent(const CaptureStep &step) const;
    void endCaptureStep(const CaptureStep &step);
    // Puts a captured entry on top; false when it is too large to keep.
    bool addCaptured(const ClipboardItem &item);
    // The same for any list, without the record: within the count and `maxBytes`.
    static void putOnTop(QList<ClipboardItem> &items, const ClipboardItem &item, qint64 maxBytes);
    void installCalculatorKeyboardMonitor();
    void importLegacyFile(const QString &file);
    void onCurrentUserAssigned();
    void onApplicationActivated(const RunningApplication &application);
    void onPulled(const QUuid &account, const QList<ClipboardItem> &items);
    void insertCaptured(const ClipboardItem &item);
    bool fitsAlone(const ClipboardItem &item) const;
    // Drops the oldest entries until `items` fits the size bound; `keep` stays.
    void fitToSizeBound(QList<ClipboardItem> &items, const QUuid &keep) const;
    static void fitToSizeBound(QList<ClipboardItem> &items, const QUuid &keep, qint64 maxBytes);
    std::optional<QUuid> currentAccount() const;
    bool isOwnApplication(const RunningApplication &application) const;
    qint64 clockMs() const;

    AuthStore &m_authStore;
    Clipboard &m_clipboard;
    Workspace &m_workspace;
    SettingsStore &m_settings;

    QList<ClipboardItem> m_items;
    QARecognitionRunner m_qaRunner;
    bool m_qaHasMatch = false;
    quint64 m_qaQuestionTurns = 0; // counts questions set and sections chosen: a clipboard read counts within its turn
    SidebarSection m_selectedSection = SidebarSection::clipboard;
    QString m_qaQuestion;
    QString m_qaAnswer;
    QString m_qaMatchedQuestion;
    // Belongs to the run, not to an account: reloads leave it alone.
    CalculatorEngine m_calculator;
    QString m_migrationMessage;
    quint64 m_reloadCount = 0; // a worker's result is applied only within the reload that started it

    // Quit by the destructor, before the members its reports use go.
    std::unique_ptr<AccountFileWork> m_fileWork;
    std::shared_ptr<AccountFiles> m_files; // the history's, shared with its file thread
    std::unique_ptr<QAList> m_qaList; // the Q&A list with its file, imports and exports
    bool m_historyLoading = false; // this reload's history is not in yet
    QList<std::function<void()>> m_afterHistoryLoad; // edits and a legacy import waiting for it
    std::shared_ptr<HistoryWrites> m_historyWrites; // shared with the file thread
    std::unique_ptr<ClipboardCapture> m_capture;
    CloudSync *m_sync = nullptr;
    QTimer *m_pasteboardTimer = nullptr;
    std::optional<QUuid> m_pasteboardAccount; // the account the poll timer was started for
    int m_lastPasteboardChangeCount = 0;
    bool m_captureReading = false; // a capture's read is under way: one at a time
    std::optional<ImageConversion> m_imageConversion;
    qint64 m_ignoreClipboardUntilMs; // wall clock, ms since the epoch
    std::optional<qint64> m_frozenClockMs;
    qint64 m_maxHistoryBytes = maxHistoryBytes;
    QString m_lastExternalApplicationName;
    bool m_historyLoadFailed = false;  // this reload's history file did not load
    bool m_pullAnswered = false;       // this reload's pull brought a list
    bool m_pushHeldBack = false;       // a save found uploads not allowed yet
    // The history file was left in place unread (at the load or a save):
    // saves try it again, on the file thread, and once it reads it is merged.
    bool m_historyFileUnread = false;
    QSet<QUuid> m_deletedSinceUnread; // kept out of that merge
    std::optional<QList<ClipboardItem>> m_historyFileMerged; // what it held when merged, until written over
    QString m_historySaveMessage;
    QString m_historySetAside; // what the page says of the file set aside since the load
    // Changes made here that no successful upload has carried yet (the
    // signed-in account's): a pull merges them instead of replacing them.
    UnconfirmedChanges m_unconfirmed;
    FileChooser *m_fileChooser = nullptr;
    std::function<bool()> m_calculatorGate;
    CalculatorKeyMonitor *m_calculatorMonitor = nullptr;
};
