#include "ClipboardStore.h"

#include "AccountFileWork.h"
#include "AccountFiles.h"
#include "AtomicFile.h"
#include "AuthStore.h"
#include "BuildConfig.h"
#include "CalculatorKeyMonitor.h"
#include "Clipboard.h"
#include "ClipboardCapture.h"
#include "ClipboardItemCodec.h"
#include "ClipboardSnapshot.h"
#include "CloudSync.h"
#include "DeferredImageMimeData.h"
#include "FileChooser.h"
#include "HistorySearch.h"
#include "ImageCodec.h"
#include "LegacyHistoryImport.h"
#include "QAList.h"
#include "RegularFileReader.h"
#include "SettingsStore.h"
#include "WhenFinished.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>
#include <mutex>

namespace {
constexpr int pollIntervalMs = 250;
constexpr qint64 ignoreWindowMs = 350;
constexpr int historyCap = 200;
static_assert(ClipboardStore::maxHistoryBytes < AuthStore::historyRequestLimits.maxAnswerBytes);
// Larger than any image or RTF file a capture makes; QImageReader refuses more anyway.
constexpr qint64 maxCopiedFileSize = qint64(256) << 20;

QString historySaveFailed(const QString &reason)
{
    return QStringLiteral("剪贴板历史未能保存：") + reason;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Stands in while no chooser is set: every panel is cancelled.
class NoFileChooser : public FileChooser
{
public:
    std::optional<QString> openFile(const QStringList &) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString &, const QStringList &) override { return std::nullopt; }
    FolderChoice chooseFolder(const QString &, const QString &) override { return {}; }
};
}

// The history files' writes not yet made, taken by whichever write comes
// next: the newest content of each file, the records of unconfirmed changes
// always before the history they cover, so a crash never leaves a change in
// the history without its record.
struct ClipboardStore::HistoryWrites
{
    std::mutex mutex;
    QMap<QString, QByteArray> records;             // unconfirmed-changes files
    QMap<QString, AccountFileWork::Task> histories; // history saves, by account

    // What the saves came to, for the main thread.
    std::function<void()> run()
    {
        QMap<QString, QByteArray> takenRecords;
        QMap<QString, AccountFileWork::Task> takenHistories;
        {
            std::lock_guard lock(mutex);
            takenRecords.swap(records);
            takenHistories.swap(histories);
        }
        // A record that failed to be written is silent; the history's saves report theirs.
        for (auto it = takenRecords.cbegin(); it != takenRecords.cend(); ++it)
            AtomicFile::write(it.key(), it.value(), AtomicFile::Access::OwnerOnly);
        QList<std::function<void()>> reports;
        for (const AccountFileWork::Task &save : std::as_const(takenHistories))
            reports.append(save());
        return [reports] {
            for (const std::function<void()> &report : reports)
                report();
        };
    }
};

QString ClipboardStore::defaultDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

ClipboardStore::ClipboardStore(AuthStore &authStore, Clipboard &clipboard, Workspace &workspace,
                               SettingsStore &settings, const QString &dataLocation, QObject *parent)
    : QObject(parent),
      m_authStore(authStore),
      m_clipboard(clipboard),
      m_workspace(workspace),
      m_settings(settings),
      m_fileWork(std::make_unique<AccountFileWork>(dataLocation)),
      m_files(m_fileWork->historyFiles()),
      m_qaList(std::make_unique<QAList>(
          m_fileWork->qaFiles(), [this] { return currentAccount(); },
          [this](const QString &key, QAList::FileWork work) {
              m_fileWork->post(AccountFileWork::Queue::qa, std::move(work), key);
          })),
      m_historyWrites(std::make_shared<HistoryWrites>()),
      m_capture(std::make_unique<ClipboardCapture>(workspace, settings)),
      m_sync(new CloudSync(authStore, this)),
      m_ignoreClipboardUntilMs(std::numeric_limits<qint64>::min()),
      m_lastExternalApplicationName(ClipboardItem::unknownSource())
{
    connect(m_sync, &CloudSync::pulled, this, &ClipboardStore::onPulled);
    connect(m_sync, &CloudSync::uploadConfirmed, this,
            [this](const QUuid &account, const UnconfirmedChanges::Carried &carried) {
                m_unconfirmed.confirm(account, carried);
            });
    connect(&m_qaRunner, &QARecognitionRunner::recognized, this, &ClipboardStore::showQAMatch);
    connect(m_qaList.get(), &QAList::entriesChanged, this, &ClipboardStore::qaEntriesChanged);
    connect(m_qaList.get(), &QAList::transferChanged, this, [this] {
        Q_EMIT isTransferringQAChanged();
        Q_EMIT qaTransferMessageChanged();
    });
    connect(m_qaList.get(), &QAList::replaced, this, &ClipboardStore::updateQAAnswer);
    connect(m_qaList.get(), &QAList::loadingChanged, this, &ClipboardStore::isLoadingQAChanged);
    m_unconfirmed.setWriter([this](const QString &path, const QByteArray &content) {
        {
            std::lock_guard lock(m_historyWrites->mutex);
            m_historyWrites->records.insert(path, content);
        }
        writeHistoryFiles();
    });

    // What is on the clipboard at launch is not captured unless it changes.
    m_lastPasteboardChangeCount = m_clipboard.changeCount();

    if (const std::optional<RunningApplication> front = m_workspace.frontmostApplication()) {
        if (!isOwnApplication(*front))
            m_lastExternalApplicationName =
                front->localizedName.isEmpty() ? ClipboardItem::unknownSource() : front->localizedName;
    }

    // Every assignment of currentUser queues one reload; the reload reads the
    // account when it runs. Subscribing counts as one assignment.
    connect(&m_authStore, &AuthStore::currentUserChanged, this, &ClipboardStore::onCurrentUserAssigned);
    QMetaObject::invokeMethod(this, &ClipboardStore::reloadForCurrentUser, Qt::QueuedConnection);

    reloadForCurrentUser();
    installCalculatorKeyboardMonitor();

    connect(&m_workspace, &Workspace::applicationActivated, this, &ClipboardStore::onApplicationActivated);
    // A change is looked at at once, not at the next tick of the poll.
    connect(&m_clipboard, &Clipboard::changed, this, &ClipboardStore::pollPasteboard, Qt::QueuedConnection);
}

ClipboardStore::~ClipboardStore()
{
    // Nothing done is lost: a picture still being converted is kept, and what
    // is queued for the files is written first. One converted for an account
    // that has left goes, as it would at the account change.
    if (m_imageConversion) {
        const std::optional<ClipboardItem> item = m_imageConversion->future.result();
        if (item && isCurrent(m_imageConversion->step)) {
            if (addCaptured(*item))
                saveItemsLocally();
        } else if (item) {
            QFile::remove(*item->imagePath());
        }
    }
    // A history or Q&A file that reads again just now still gets what was
    // made meanwhile; a file that does not answer is given up, and nothing
    // reported after this reaches the store.
    m_fileWork->quit();
}

// --- published state

void ClipboardStore::setItems(const QList<ClipboardItem> &items)
{
    m_items = items;
    Q_EMIT itemsChanged();
}

const QList<QAEntry> &ClipboardStore::qaEntries() const
{
    return m_qaList->entries();
}

qsizetype ClipboardStore::qaEntriesLeftInFile() const
{
    return m_qaList->leftInFile();
}

QString ClipboardStore::qaTransferMessage() const
{
    return m_qaList->transferMessage();
}

bool ClipboardStore::isTransferringQA() const
{
    return m_qaList->isTransferring();
}

void ClipboardStore::setSelectedSection(SidebarSection section)
{
    if (section != m_selectedSection)
        ++m_qaQuestionTurns;
    m_selectedSection = section;
    Q_EMIT selectedSectionChanged();
}

void ClipboardStore::setQAQuestionText(const QString &text)
{
    m_qaQuestion = text;
    Q_EMIT qaQuestionChanged();
}

void ClipboardStore::setQAAnswer(const QString &text)
{
    m_qaAnswer = text;
    Q_EMIT qaAnswerChanged();
}

void ClipboardStore::setQAMatchedQuestion(const QString &text)
{
    m_qaMatchedQuestion = text;
    Q_EMIT qaMatchedQuestionChanged();
}

void ClipboardStore::setCalculatorHistory(const QStringList &history)
{
    m_calculator.setHistory(history);
    Q_EMIT calculatorHistoryChanged();
}

void ClipboardStore::setMigrationMessage(const QString &text)
{
    m_migrationMessage = text;
    Q_EMIT migrationMessageChanged();
}

// --- account following, reload, storage

std::optional<QUuid> ClipboardStore::currentAccount() const
{
    const std::optional<AccountUser> &user = m_authStore.currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

bool ClipboardStore::isOwnApplication(const RunningApplication &application) const
{
    return application.isCurrentProcess || application.bundleIdentifier == BuildConfig::bundleId();
}

qint64 ClipboardStore::clockMs() const
{
    return m_frozenClockMs.value_or(nowMs());
}

AuthRequest *ClipboardStore::flushPendingUpload()
{
    return m_sync->flushPush();
}

void ClipboardStore::onCurrentUserAssigned()
{
    // An upload still waiting for the account that just left goes out now,
    // while its token is still valid (the sign-out notice follows this call).
    const std::optional<QUuid> pushAccount = m_sync->pendingPushAccount();
    if (pushAccount && pushAccount != currentAccount())
        m_sync->flushPush();
    // Uploads already on their way are waited for as well.
    m_sync->sendEncodingUploads();
    for (AuthRequest *upload : m_sync->uploadsInFlight())
        m_authStore.deferLogoutNotice(upload);
    QMetaObject::invokeMethod(this, &ClipboardStore::reloadForCurrentUser, Qt::QueuedConnection);
}

void ClipboardStore::onApplicationActivated(const RunningApplication &application)
{
    if (isOwnApplication(application))
        return;
    const QString name = application.localizedName;
    QTimer::singleShot(0, this, [this, name] {
        m_lastExternalApplicationName = name.isEmpty() ? ClipboardItem::unknownSource() : name;
    });
}

void ClipboardStore::reloadForCurrentUser()
{
    // Copies taken while the history loaded are in no file yet: a reload of
    // the same account keeps them for its own load.
    const bool keepCaptured = m_historyLoading && m_pasteboardAccount && m_pasteboardAccount == currentAccount();
    const QList<ClipboardItem> captured = keepCaptured ? m_items : QList<ClipboardItem>();
    if (m_historyLoading && m_pasteboardAccount && !keepCaptured && !m_items.isEmpty())
        keepCapturedInFiles(*m_pasteboardAccount, m_items);
    if (m_pasteboardTimer) {
        m_pasteboardTimer->stop();
        m_pasteboardTimer->deleteLater();
        m_pasteboardTimer = nullptr;
    }
    m_pasteboardAccount.reset();
    setItems(captured);
    m_qaList->clear();
    setQAQuestionText(QString());
    m_qaRunner.cancel();
    showQAMatch(std::nullopt);
    setMigrationMessage(QString());
    ++m_reloadCount;
    m_historyLoadFailed = false;
    m_pullAnswered = false;
    m_pushHeldBack = false;
    m_historyFileUnread = false;
    m_deletedSinceUnread.clear();
    m_historyFileMerged.reset();
    m_historySetAside.clear();
    setHistorySaveMessage(QString());
    m_unconfirmed.unload();
    m_historyLoading = false;
    m_afterHistoryLoad.clear();

    const std::optional<QUuid> account = currentAccount();
    if (!account)
        return;
    // Read on the file threads, each list published when its own file is
    // in, unless another reload came first. Copies are taken meanwhile:
    // the history's file may wait behind the last account's saves.
    m_historyLoading = true;
    installPasteboardMonitor();
    m_qaList->loadStarted();
    const quint64 reload = m_reloadCount;
    m_fileWork->load(
        *account,
        [this, reload](AccountFileWork::HistoryLoad &loaded) {
            if (isLoadCurrent(reload, loaded.account))
                publishHistory(loaded);
        },
        [this, reload, account = *account](QAList::Loaded &loaded) {
            if (isLoadCurrent(reload, account))
                m_qaList->publish(loaded);
        });
}

void ClipboardStore::keepCapturedInFiles(const QUuid &account, const QList<ClipboardItem> &captured)
{
    // The account left before its history was in: the copies go to its
    // files behind its load, as the load would have added them, and to its
    // record, so its next pull keeps them. A history file that does not read
    // is not written over: they go as a list that cannot be saved would.
    m_fileWork->post(
        AccountFileWork::Queue::history,
        [files = m_files, account, captured, maxBytes = m_maxHistoryBytes]() -> std::function<void()> {
            const AccountFiles::Loaded<ClipboardItem> loaded = files->loadHistory(account);
            QList<ClipboardItem> items = loaded.list;
            QList<QUuid> ids;
            for (auto it = captured.crbegin(); it != captured.crend(); ++it) {
                items.removeIf([&](const ClipboardItem &item) { return item.id() == it->id(); });
                putOnTop(items, *it, maxBytes);
                ids.append(it->id());
            }
            const QString recordPath = AccountFileWork::recordPath(*files, account);
            UnconfirmedChanges record; // writes at once: before the history it covers
            record.load(account, recordPath, UnconfirmedChanges::read(recordPath), loaded.list);
            record.added(ids);
            files->saveHistory(account, items);
            return {};
        });
}

bool ClipboardStore::isLoadCurrent(quint64 reload, const QUuid &account) const
{
    // Between an account change and its reload the load waits for that reload.
    return reload == m_reloadCount && currentAccount() == account;
}

void ClipboardStore::flushFiles()
{
    m_fileWork->flush();
}

bool ClipboardStore::isLoadingFiles() const
{
    return m_historyLoading || m_qaList->isLoading();
}

bool ClipboardStore::isLoadingQA() const
{
    return m_qaList->isLoading();
}

void ClipboardStore::publishHistory(AccountFileWork::HistoryLoad &loaded)
{
    const QList<ClipboardItem> captured = std::exchange(m_items, {}); // copies taken while it loaded
    if (loaded.history.status == AccountFiles::Loaded<ClipboardItem>::Status::Loaded)
        setItems(loaded.history.list);
    m_historyLoadFailed = loaded.history.status == AccountFiles::Loaded<ClipboardItem>::Status::Unreadable;
    m_historyFileUnread = loaded.historyUnread;
    // Told at once: nothing can be saved until the file reads.
    setHistorySaveMessage(m_historyFileUnread ? historySaveFailed(QStringLiteral("无法读取历史文件")) : QString(),
                          loaded.history.setAsideAs);
    if (m_historyFileUnread)
        m_unconfirmed.historyFileUnread();
    m_unconfirmed.load(loaded.account, loaded.recordPath, loaded.record, m_items);
    loaded = AccountFileWork::HistoryLoad(); // the list lives on in the published state only
    m_historyLoading = false;
    if (!captured.isEmpty()) {
        // Added as copies made now would be, the oldest first: on top of the
        // file's entries, which keep their order, and recorded for the pull.
        for (auto it = captured.crbegin(); it != captured.crend(); ++it)
            addCaptured(*it);
        Q_EMIT itemsChanged();
        saveItems();
    }
    syncFromCloud();
    for (const std::function<void()> &task : std::exchange(m_afterHistoryLoad, {}))
        task();
}

bool ClipboardStore::whenHistoryLoaded(std::function<void()> task)
{
    // Made on the empty list, an edit would be lost, or stored over the file.
    if (!m_historyLoading)
        return false;
    m_afterHistoryLoad.append(std::move(task));
    return true;
}

void ClipboardStore::writeHistoryFiles()
{
    m_fileWork->post(AccountFileWork::Queue::history, [writes = m_historyWrites] { return writes->run(); },
                     QStringLiteral("history files"));
}

void ClipboardStore::saveItemsLocally()
{
    const std::optional<QUuid> account = currentAccount();
    // Until the history is in, the list here is not the history: written, it would replace the file.
    if (!account || m_historyLoading)
        return;
    {
        std::lock_guard lock(m_historyWrites->mutex);
        // By account: the path getters make the account's folder, disk work this thread leaves alone.
        m_historyWrites->histories.insert(
            account->toString(QUuid::WithoutBraces),
            [this, files = m_files, account = *account, items = m_items, merged = m_historyFileMerged,
             reload = m_reloadCount]() -> std::function<void()> {
                const AccountFiles::HistorySave result = files->saveHistory(account, items, merged);
                return [this, reload, result] { historySaved(reload, result); };
            });
    }
    writeHistoryFiles();
}

void ClipboardStore::historySaved(quint64 reload, const AccountFiles::HistorySave &result)
{
    if (reload != m_reloadCount)
        return; // about a history no longer shown
    using Outcome = AccountFiles::HistorySave::Outcome;
    const auto failed = [&](const QString &reason) {
        setHistorySaveMessage(historySaveFailed(reason), result.setAsideAs);
    };
    switch (result.outcome) {
    case Outcome::Saved:
        m_historyFileUnread = false;
        m_deletedSinceUnread.clear();
        m_historyFileMerged.reset();
        setHistorySaveMessage(QString(), result.setAsideAs);
        break;
    case Outcome::WriteFailed:
        failed(QStringLiteral("无法写入历史文件"));
        break;
    case Outcome::Unread:
        m_historyFileUnread = true;
        failed(QStringLiteral("无法读取历史文件"));
        break;
    case Outcome::FileReads:
        // Saves asked before the merge report the same entries again.
        if (m_historyFileMerged != result.fileEntries)
            mergeHistoryFile(result.fileEntries);
        break;
    }
}

void ClipboardStore::mergeHistoryFile(const QList<ClipboardItem> &fileEntries)
{
    // Both lists' entries stay, and what was done here before and since, in
    // the file or here, holds; the cloud may never have had the file's entries.
    QList<ClipboardItem> merged = m_unconfirmed.mergeHistoryFile(fileEntries, m_items, m_deletedSinceUnread);
    fitToSizeBound(merged, QUuid());
    m_historyFileMerged = fileEntries;
    m_historyLoadFailed = false; // the history is whole again: its uploads need not wait for the pull
    setItems(merged);
    saveItems();
}

void ClipboardStore::setHistorySaveMessage(const QString &text, const QString &setAsideAs)
{
    if (!setAsideAs.isEmpty())
        m_historySetAside = AccountFiles::setAsideNotice(QStringLiteral("剪贴板历史"), setAsideAs);
    m_historySaveMessage = text;
    Q_EMIT historySaveMessageChanged();
}

void ClipboardStore::saveItems()
{
    // Until the history is in, the list here holds only the copies taken
    // meanwhile: saved or uploaded, it would replace the history.
    if (!currentAccount() || m_historyLoading)
        return;
    saveItemsLocally();
    scheduleRemoteSync();
}

void ClipboardStore::saveQAEntries()
{
    m_qaList->save();
}

void ClipboardStore::readQAFileAgain()
{
    m_qaList->readAgain();
}

QString ClipboardStore::imagesPath() const
{
    return m_files->imagesPath(currentAccount());
}

QString ClipboardStore::richDataPath() const
{
    return m_files->richDataPath(currentAccount());
}

std::optional<QByteArray> ClipboardStore::readEntryFile(const QString &path, qint64 maxSize) const
{
    const std::optional<QUuid> account = currentAccount();
    if (!account || path.isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(m_files->accountPath(account)).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return RegularFileReader::read(canonical, maxSize);
}

// --- cloud mirroring

void ClipboardStore::syncFromCloud()
{
    m_sync->cancelPull();
    const std::optional<QUuid> account = currentAccount();
    const std::optional<QString> token = m_authStore.tokenForAPI();
    if (!account || !token)
        return;
    m_sync->startPull(*account, *token);
}

void ClipboardStore::scheduleRemoteSync()
{
    // After a history file that did not load, the history holds only what came
    // since: uploaded before the cloud's list is known, it would replace that list.
    if (m_historyLoadFailed && !m_pullAnswered) {
        m_pushHeldBack = true;
        return;
    }
    m_sync->cancelPush();
    const std::optional<QUuid> account = currentAccount();
    const std::optional<QString> token = m_authStore.tokenForAPI();
    if (!account || !token)
        return;
    m_sync->schedulePush(*account, m_items, *token, m_unconfirmed.carriedBy(m_items, CloudSync::uploadCap));
}

void ClipboardStore::onPulled(const QUuid &account, const QList<ClipboardItem> &items)
{
    // An answer for an account that is no longer signed in belongs to nobody
    // here; one that comes while the history loads, to an earlier reload.
    if (currentAccount() != account || m_historyLoading)
        return;
    m_pullAnswered = true;
    const bool pushHeldBack = std::exchange(m_pushHeldBack, false);
    if (items.isEmpty()) {
        // A history whose file failed to load is not offered to the cloud as the
        // truth; what was saved since goes up as an ordinary push.
        if (m_historyLoadFailed) {
            if (pushHeldBack)
                scheduleRemoteSync();
            return;
        }
        saveItemsLocally();
        m_sync->uploadFromPull(m_items, m_unconfirmed.carriedBy(m_items, CloudSync::uploadCap));
        return;
    }
    // A push waiting for this answer carries the history from before it.
    if (m_sync->pendingPushAccount() == account)
        m_sync->cancelPush();
    if (m_unconfirmed.isEmpty()) {
        // Nothing here that the cloud has not received: its list is the history.
        QList<ClipboardItem> pulled = items;
        fitToSizeBound(pulled, QUuid());
        setItems(pulled);
        saveItemsLocally();
        return;
    }
    // What was done here since the last upload that reached the cloud (before
    // this run, or while this pull was outstanding) goes on top of its list.
    // Where both changed the same field of one entry, the value here wins: it
    // is what the user last did and saw on this machine, and the entries carry
    // no time of their edits that could tell which came later. See
    // UnconfirmedChanges::merge for deletions and the order. Like any pull it
    // is not cut to the capture's count; only the size bound applies.
    QList<ClipboardItem> merged = m_unconfirmed.merge(items, m_items);
    fitToSizeBound(merged, QUuid());
    setItems(merged);
    saveItemsLocally();
    if (merged == items)
        m_unconfirmed.confirm(account, m_unconfirmed.carriedBy(merged, merged.size())); // the cloud holds it all
    else
        m_sync->uploadFromPull(merged, m_unconfirmed.carriedBy(merged, CloudSync::uploadCap));
}

// --- capture

void ClipboardStore::installPasteboardMonitor()
{
    m_pasteboardTimer = new QTimer(this);
    m_pasteboardTimer->setInterval(pollIntervalMs);
    connect(m_pasteboardTimer, &QTimer::timeout, this, &ClipboardStore::pollPasteboard);
    m_pasteboardTimer->start();
    m_pasteboardAccount = currentAccount();
}

void ClipboardStore::pollPasteboard()
{
    // Between an account change and its reload the timer still runs for the
    // account that left: the change waits for the next account's timer.
    if (!m_pasteboardAccount || m_pasteboardAccount != currentAccount())
        return;
    if (m_captureReading)
        return; // it looks again when its read is done
    const int count = m_clipboard.changeCount();
    if (count == m_lastPasteboardChangeCount)
        return;
    m_lastPasteboardChangeCount = count;
    if (clockMs() < m_ignoreClipboardUntilMs)
        return;
    // Our own write is known by what the clipboard holds, not by the clock: a
    // poll held up by a busy main thread still finds it there.
    if (m_clipboard.holdsOwnWrite())
        return;

    // What a text, link or file list capture reads; images only when the
    // capture finds none of these (owners that offer a picture beside a text
    // render it slowly).
    static const QStringList formats = ClipboardSnapshot::TextFormats + QStringList{
        QStringLiteral("text/html"),     QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
        QStringLiteral("text/uri-list"), ClipboardSnapshot::SourceType, QStringLiteral("x-kde-passwordManagerHint"),
    };
    readForCapture(formats, count);
}

void ClipboardStore::readForCapture(const QStringList &formats, int changeCount)
{
    m_captureReading = true;
    const CaptureStep step{changeCount, m_reloadCount, m_pasteboardAccount};
    m_clipboard.read(formats, this, [this, formats, step](const ClipboardSnapshot &snapshot) {
        m_captureReading = false;
        if (isCurrent(step))
            captureRead(snapshot, formats, step.changeCount);
        endCaptureStep(step);
    });
}

void ClipboardStore::captureRead(const ClipboardSnapshot &snapshot, const QStringList &formats, int changeCount)
{
    const bool changedSince = m_clipboard.changeCount() != changeCount;
    // Our own re-copy made while the read ran may be what it read.
    if (changedSince && m_clipboard.holdsOwnWrite())
        return;
    const ClipboardCapture::Folders folders{[this] { return imagesPath(); }, [this] { return richDataPath(); }};
    ClipboardCapture::Result result = m_capture->capture(snapshot, m_lastExternalApplicationName, folders);
    if (result.pendingImage) {
        convertCapturedImage(std::move(result.pendingImage), changeCount);
        return;
    }
    if (!result.item) {
        // The capture wants what was not read (a picture): read it too, unless
        // the content it belongs to is gone already.
        const QStringList missing = snapshot.missingFormats();
        if (!missing.isEmpty() && !changedSince)
            readForCapture(formats + missing, changeCount);
        return;
    }
    insertCaptured(*result.item);
    if (result.capturedText && m_selectedSection == SidebarSection::questionAnswers)
        setQAQuestion(*result.capturedText);
}

void ClipboardStore::convertCapturedImage(std::function<std::optional<ClipboardItem>()> convert, int changeCount)
{
    // Counts as part of the capture's read: a copy made meanwhile is taken
    // after it, so the history keeps the order of the copies.
    m_captureReading = true;
    m_imageConversion = ImageConversion{QtConcurrent::run(std::move(convert)),
                                        CaptureStep{changeCount, m_reloadCount, m_pasteboardAccount}};
    whenFinished(this, m_imageConversion->future, [this](const std::optional<ClipboardItem> &item) {
        const CaptureStep step = m_imageConversion->step;
        m_imageConversion.reset();
        m_captureReading = false;
        if (item && isCurrent(step))
            insertCaptured(*item);
        else if (item)
            QFile::remove(*item->imagePath()); // written before a reload or for an account that has left
        endCaptureStep(step);
    });
}

bool ClipboardStore::isCurrent(const CaptureStep &step) const
{
    return step.reload == m_reloadCount && step.account == m_pasteboardAccount && step.account == currentAccount();
}

void ClipboardStore::endCaptureStep(const CaptureStep &step)
{
    // A step for an account that has left is dropped; after a reload of the
    // same account its change is looked at again.
    if (!isCurrent(step) && step.account == currentAccount())
        m_lastPasteboardChangeCount = step.changeCount - 1;
    // Changes made while it ran were not looked at yet.
    if (!m_captureReading && m_clipboard.changeCount() != m_lastPasteboardChangeCount)
        QMetaObject::invokeMethod(this, &ClipboardStore::pollPasteboard, Qt::QueuedConnection);
}

void ClipboardStore::runOnFileThreadForTesting(std::function<void()> task, bool qaList)
{
    m_fileWork->runForTesting(qaList ? AccountFileWork::Queue::qa : AccountFileWork::Queue::history, std::move(task));
}

void ClipboardStore::pollPasteboardNow()
{
    QElapsedTimer clock;
    clock.start();
    do {
        pollPasteboard();
        while (m_captureReading && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (!m_captureReading && m_pasteboardAccount && m_pasteboardAccount == currentAccount()
             && m_clipboard.changeCount() != m_lastPasteboardChangeCount && clock.elapsed() < 60000);
}

void ClipboardStore::insertCaptured(const ClipboardItem &item)
{
    if (!addCaptured(item))
        return;
    Q_EMIT itemsChanged();
    saveItems();
}

bool ClipboardStore::addCaptured(const ClipboardItem &item)
{
    // Title, text and HTML of one copy, escaped, can outgrow the whole bound
    // (a text of control characters takes six times its bytes, twice).
    if (!fitsAlone(item)) {
        if (item.rtfPath())
            QFile::remove(*item.rtfPath()); // written for this copy only
        return false;
    }
    m_unconfirmed.added({item.id()});
    putOnTop(m_items, item, m_maxHistoryBytes);
    return true;
}

void ClipboardStore::putOnTop(QList<ClipboardItem> &items, const ClipboardItem &item, qint64 maxBytes)
{
    items.prepend(item);
    if (items.size() > historyCap)
        items.remove(historyCap, items.size() - historyCap);
    fitToSizeBound(items, item.id(), maxBytes);
}

bool ClipboardStore::fitsAlone(const ClipboardItem &item) const
{
    return item.encodedSize() + ClipboardItemCodec::listOverhead(1) + ClipboardItemCodec::envelopeOverhead
        <= m_maxHistoryBytes;
}

void ClipboardStore::fitToSizeBound(QList<ClipboardItem> &items, const QUuid &keep) const
{
    fitToSizeBound(items, keep, m_maxHistoryBytes);
}

void ClipboardStore::fitToSizeBound(QList<ClipboardItem> &items, const QUuid &keep, qint64 maxBytes)
{
    qint64 total = ClipboardItemCodec::listSize(items) + ClipboardItemCodec::envelopeOverhead;
    // The oldest leave first, pinned entries only once no other is left.
    for (const bool pinned : {false, true}) {
        for (qsizetype i = items.size() - 1; i >= 0 && total > maxBytes; --i) {
            const ClipboardItem &item = items.at(i);
            if (item.pinned() != pinned || item.id() == keep)
                continue;
            total -= item.encodedSize() + 1; // and its comma
            items.removeAt(i);
        }
    }
}

void ClipboardStore::copy(const ClipboardItem &item)
{
    m_ignoreClipboardUntilMs = clockMs() + ignoreWindowMs;
    auto data = std::make_unique<QMimeData>();
    if (item.kind() == ClipKind::image && item.imagePath()) {
        // Decoded and encoded aside: a screenshot would hold the window.
        const std::optional<QByteArray> bytes = readEntryFile(*item.imagePath(), maxCopiedFileSize);
        if (bytes && ImageCodec::looksDecodable(*bytes)) {
            m_clipboard.setMimeData(std::make_unique<DeferredImageMimeData>(*bytes));
            return;
        }
    }
    if (item.rtfPath()) {
        if (const std::optional<QByteArray> rtf = readEntryFile(*item.rtfPath(), maxCopiedFileSize))
            data->setData(QStringLiteral("text/rtf"), *rtf);
    }
    if (item.html() && !item.html()->isEmpty())
        data->setHtml(*item.html());
    data->setText(item.text());
    if (!item.fileURLs().isEmpty()) {
        QList<QUrl> urls;
        for (const QString &path : item.fileURLs())
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
    }
    m_clipboard.setMimeData(std::move(data));
}

void ClipboardStore::copyAnswer()
{
    if (m_qaAnswer.isEmpty())
        return;
    m_ignoreClipboardUntilMs = clockMs() + ignoreWindowMs;
    auto data = std::make_unique<QMimeData>();
    data->setText(m_qaAnswer);
    m_clipboard.setMimeData(std::move(data));
}

// --- history queries and edits

QList<ClipboardItem> ClipboardStore::filteredItems(ClipCategory category, const QString &search,
                                                   bool favoritesOnly) const
{
    const QString query = HistorySearch::searchForm(search.trimmed());
    QList<ClipboardItem> result;
    for (const ClipboardItem &item : m_items) {
        if (!matches(category, item.kind()))
            continue;
        if (favoritesOnly && !item.favorite())
            continue;
        if (!query.isEmpty()) {
            // A copied text is its own title: one look at it is enough.
            const bool found = HistorySearch::matches(item.title(), query)
                || (item.text() != item.title() && HistorySearch::matches(item.text(), query))
                || HistorySearch::matches(item.source(), query) || HistorySearch::matches(item.note(), query);
            if (!found)
                continue;
        }
        result.append(item);
    }
    std::stable_sort(result.begin(), result.end(), [](const ClipboardItem &a, const ClipboardItem &b) {
        if (a.pinned() != b.pinned())
            return a.pinned();
        return a.createdAt() > b.createdAt();
    });
    return result;
}

void ClipboardStore::toggleFavorite(const ClipboardItem &item)
{
    if (whenHistoryLoaded([this, item] { toggleFavorite(item); }))
        return;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const ClipboardItem &i) { return i.id() == item.id(); });
    if (it == m_items.end())
        return;
    it->setFavorite(!it->favorite());
    Q_EMIT itemsChanged();
    m_unconfirmed.edited(item.id(), UnconfirmedChanges::Favorite);
    saveItems();
}

void ClipboardStore::togglePinned(const ClipboardItem &item)
{
    if (whenHistoryLoaded([this, item] { togglePinned(item); }))
        return;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const ClipboardItem &i) { return i.id() == item.id(); });
    if (it == m_items.end())
        return;
    it->setPinned(!it->pinned());
    Q_EMIT itemsChanged();
    m_unconfirmed.edited(item.id(), UnconfirmedChanges::Pinned);
    saveItems();
}

void ClipboardStore::setNote(const QString &note, const ClipboardItem &item)
{
    if (whenHistoryLoaded([this, note, item] { setNote(note, item); }))
        return;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const ClipboardItem &i) { return i.id() == item.id(); });
    if (it == m_items.end())
        return;
    ClipboardItem noted = *it;
    noted.setNote(note);
    if (!fitsAlone(noted))
        return; // a note the history could not hold
    *it = noted;
    fitToSizeBound(m_items, noted.id());
    Q_EMIT itemsChanged();
    m_unconfirmed.edited(item.id(), UnconfirmedChanges::Note);
    saveItems();
}

void ClipboardStore::deleteItem(const ClipboardItem &item)
{
    if (whenHistoryLoaded([this, item] { deleteItem(item); }))
        return;
    if (m_items.removeIf([&](const ClipboardItem &i) { return i.id() == item.id(); }) > 0) {
        m_unconfirmed.deleted(item.id());
        if (m_historyFileUnread)
            m_deletedSinceUnread.insert(item.id());
    }
    Q_EMIT itemsChanged();
    saveItems();
}

// --- Q&A recognition and editing

void ClipboardStore::setQAQuestion(const QString &text)
{
    ++m_qaQuestionTurns;
    setQAQuestionText(text);
    updateQAAnswer();
}

void ClipboardStore::readQAQuestionFromClipboard()
{
    const quint64 turn = ++m_qaQuestionTurns;
    m_clipboard.read(ClipboardSnapshot::TextFormats, this, [this, turn](const ClipboardSnapshot &snapshot) {
        if (turn == m_qaQuestionTurns)
            setQAQuestion(snapshot.text().value_or(QString()));
    });
}

void ClipboardStore::updateQAAnswer()
{
    // Megabytes of text (a copied log) are recognised off the main thread;
    // until the answer comes nothing is matched.
    if (QARecognitionRunner::takesLong(m_qaQuestion)) {
        m_qaRunner.start(m_qaList->recognizer(), m_qaQuestion);
        showQAMatch(std::nullopt);
        return;
    }
    m_qaRunner.cancel();
    showQAMatch(recognize(m_qaQuestion));
}

void ClipboardStore::showQAMatch(const std::optional<QARecognition> &match)
{
    m_qaHasMatch = match.has_value();
    setQAMatchedQuestion(match ? match->entry().question : QString());
    setQAAnswer(match ? match->entry().answer : QString());
}

std::optional<QARecognition> ClipboardStore::recognize(const QString &text) const
{
    return m_qaList->recognizer()->recognize(text);
}

bool ClipboardStore::saveQA(const QAEntry &entry)
{
    if (!m_qaList->saveEntry(entry))
        return false;
    updateQAAnswer();
    return true;
}

void ClipboardStore::removeQA(const QAEntry &entry)
{
    m_qaList->removeEntry(entry);
    updateQAAnswer();
}

// --- Q&A import and export

void ClipboardStore::importQA()
{
    NoFileChooser none;
    m_qaList->importFile(m_fileChooser ? *m_fileChooser : none);
}

void ClipboardStore::exportQA(bool asTemplate)
{
    NoFileChooser none;
    m_qaList->exportFile(m_fileChooser ? *m_fileChooser : none, asTemplate);
}

// --- calculator

void ClipboardStore::calculatorInput(const QString &key)
{
    using Field = CalculatorEngine::Field;
    const CalculatorEngine::Fields assigned = m_calculator.input(key);
    if (assigned.testFlag(Field::History)) {
        // An evaluation: the expression line, the history line, then the result.
        if (assigned.testFlag(Field::Expression))
            Q_EMIT calculatorExpressionChanged();
        Q_EMIT calculatorHistoryChanged();
        if (assigned.testFlag(Field::Display))
            Q_EMIT calculatorDisplayChanged();
        return;
    }
    if (assigned.testFlag(Field::Display))
        Q_EMIT calculatorDisplayChanged();
    if (assigned.testFlag(Field::Expression))
        Q_EMIT calculatorExpressionChanged();
}

void ClipboardStore::installCalculatorKeyboardMonitor()
{
    const QPointer<ClipboardStore> self(this);
    m_calculatorMonitor = new CalculatorKeyMonitor(
        [self] {
            return self && self->m_selectedSection == SidebarSection::calculator && self->m_calculatorGate
                && self->m_calculatorGate();
        },
        [self](const QString &key) {
            if (self)
                self->calculatorInput(key);
        },
        this);
}

// --- legacy history import

void ClipboardStore::importLegacyCopyQ()
{
    NoFileChooser none;
    const std::optional<QString> file = LegacyHistoryImport::chooseFile(m_fileChooser ? *m_fileChooser : none);
    if (!file)
        return;
    // Merged into the history the load brings, once it is in.
    if (!whenHistoryLoaded([this, file] { importLegacyFile(*file); }))
        importLegacyFile(*file);
}

void ClipboardStore::importLegacyFile(const QString &file)
{
    // The image folder is made only once there is a file to read.
    const LegacyHistoryImport::Outcome outcome = LegacyHistoryImport::importFile(m_items, imagesPath(), file);
    if (outcome.items) {
        QSet<QUuid> known;
        for (const ClipboardItem &item : std::as_const(m_items))
            known.insert(item.id());
        QList<QUuid> imported;
        for (const ClipboardItem &item : *outcome.items) {
            if (!known.contains(item.id()))
                imported.append(item.id());
        }
        m_unconfirmed.added(imported);
        QList<ClipboardItem> merged = *outcome.items;
        fitToSizeBound(merged, QUuid());
        setItems(merged);
        saveItems();
    }
    if (outcome.message)
        setMigrationMessage(*outcome.message);
}
