#include "QAList.h"

#include "QAEntryEditing.h"
#include "QAExport.h"
#include "WhenFinished.h"

#include <QtConcurrent/QtConcurrentRun>
#include <limits>

namespace {

// Knows an account's list file on the file thread's queue without its path:
// the path getters make the account's folder, disk work this thread leaves alone.
QString fileKey(const QUuid &account)
{
    return QStringLiteral("qa ") + account.toString(QUuid::WithoutBraces);
}

QAEntry sampleEntry()
{
    return QAEntry(QStringLiteral("怎么申请退款？"), QStringLiteral("请提供订单号和商品照片，我们核实后为你处理。"),
                   QStringLiteral("如何退款|我要退款"), QStringLiteral("退款|售后"), QStringLiteral("售后"),
                   QString(), true);
}

QString saveFailedMessage(bool restUnread)
{
    return QStringLiteral("问答列表未能保存：")
        + (restUnread ? QStringLiteral("无法读取问答文件") : QStringLiteral("无法写入问答文件"));
}

QString readFailedMessage(RegularFileReader::Failure failure)
{
    QString reason;
    switch (failure) {
    case RegularFileReader::Failure::denied:
        reason = QStringLiteral("没有读取问答文件的权限");
        break;
    case RegularFileReader::Failure::directory:
        reason = QStringLiteral("问答文件的位置是一个文件夹");
        break;
    case RegularFileReader::Failure::notRegular:
        reason = QStringLiteral("问答文件不是普通文件");
        break;
    default:
        reason = QStringLiteral("无法读取问答文件");
        break;
    }
    return QStringLiteral("问答列表未能读取：") + reason;
}

} // namespace

QAList::QAList(std::shared_ptr<AccountFiles> files, AccountSource account, FileWriter writer, QObject *parent)
    : QObject(parent), m_files(std::move(files)), m_account(std::move(account)), m_writer(std::move(writer))
{
}

QString QAList::transferMessage() const
{
    QString message;
    if (m_transferring || !m_transferMessage.isEmpty())
        message = m_transferMessage;
    else if (m_saveFailure)
        message = saveFailedMessage(*m_saveFailure == SaveFailure::restUnread);
    else if (m_readFailure)
        message = readFailedMessage(*m_readFailure);
    return AccountFiles::withNotice(message, m_setAsideNotice);
}

void QAList::noteSetAside(const QString &name)
{
    if (name.isEmpty())
        return;
    m_setAsideNotice = AccountFiles::setAsideNotice(QStringLiteral("问答列表"), name);
    Q_EMIT transferChanged();
}

void QAList::setEntries(const QList<QAEntry> &entries, QARecognizer prepared)
{
    m_entries = entries;
    m_recognizer = std::make_shared<const QARecognizer>(std::move(prepared));
    ++m_revision;
    Q_EMIT entriesChanged();
}

void QAList::setEntries(const QList<QAEntry> &entries)
{
    setEntries(entries, QARecognizer(entries));
}

// --- loading

QAList::Loaded QAList::read(AccountFiles &files, const QUuid &account, const QList<QAEntry> &onTop)
{
    Loaded loaded;
    loaded.file = files.loadQA(account);
    if (loaded.file.status != AccountFiles::Loaded<QAEntry>::Status::Loaded)
        return loaded;
    for (auto it = onTop.crbegin(); it != onTop.crend(); ++it)
        QAEntryEditing::save(loaded.file.list, *it);
    loaded.recognizer = QARecognizer(loaded.file.list);
    return loaded;
}

void QAList::clear()
{
    ++m_generation;
    setLoading(false);
    m_afterLoad.clear();
    m_importSave.reset();
    m_saveFailure.reset();
    m_readFailure.reset();
    m_setAsideNotice.clear();
    m_reading = false;
    m_leftInFile = 0;
    setEntries({}, QARecognizer());
    // A transfer still running belongs to the list that just went.
    m_transferring = false;
    m_transferMessage.clear();
    Q_EMIT transferChanged();
}

void QAList::loadStarted()
{
    setLoading(true);
}

void QAList::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void QAList::takeLoaded(Loaded &loaded)
{
    m_leftInFile = loaded.file.leftInFile;
    setEntries(loaded.file.list, loaded.recognizer ? std::move(*loaded.recognizer) : QARecognizer(loaded.file.list));
}

void QAList::publish(Loaded &loaded)
{
    if (loaded.file.status == AccountFiles::Loaded<QAEntry>::Status::Loaded)
        takeLoaded(loaded);
    noteSetAside(loaded.file.setAsideAs);
    m_readFailure = loaded.file.readFailure;
    if (m_readFailure)
        Q_EMIT transferChanged(); // the user's list is not known: no sample stands in for it
    else if (m_entries.isEmpty()) {
        setEntries({sampleEntry()});
        save();
    }
    setLoading(false);
    for (const std::function<void()> &task : std::exchange(m_afterLoad, {}))
        task();
}

void QAList::readAgain()
{
    const std::optional<QUuid> account = m_account();
    if (!m_readFailure || m_reading || !account)
        return;
    m_reading = true;
    const quint64 generation = m_generation;
    const quint64 revision = m_revision;
    // On the file thread, after what is queued there; a read waiting there is not repeated.
    m_writer(fileKey(*account) + QStringLiteral(" (read again)"),
             [this, files = m_files, account = *account, generation, revision,
              meanwhile = m_entries]() -> std::function<void()> {
                 // Entries added meanwhile go on top, as new ones do.
                 auto loaded = std::make_shared<Loaded>(read(*files, account, meanwhile));
                 return [this, generation, revision, loaded] {
                     readFinished(generation, revision, std::move(*loaded));
                 };
             });
}

void QAList::readFinished(quint64 generation, quint64 revision, Loaded loaded)
{
    if (generation != m_generation || !m_reading)
        return;
    m_reading = false;
    if (revision != m_revision) {
        readAgain(); // the list changed meanwhile: merged again with what it is now
        return;
    }
    using Status = AccountFiles::Loaded<QAEntry>::Status;
    if (loaded.file.readFailure) {
        m_readFailure = loaded.file.readFailure;
        // What was added meanwhile, or imported, is not stored.
        if (!m_entries.isEmpty() || m_importSave)
            saved(m_generation, m_saves, std::nullopt, true);
        else
            Q_EMIT transferChanged();
        return;
    }
    const bool meanwhile = !m_entries.isEmpty();
    noteSetAside(loaded.file.setAsideAs);
    m_readFailure.reset();
    m_saveFailure.reset();
    if (loaded.file.status == Status::Loaded) {
        takeLoaded(loaded);
        Q_EMIT replaced();
    } else if (!meanwhile) {
        setEntries({sampleEntry()}); // gone, or set aside: as at a load
    }
    Q_EMIT transferChanged();
    if (meanwhile || loaded.file.status != Status::Loaded || m_importSave)
        save();
}

bool QAList::heldUntilLoaded(std::function<void()> task)
{
    if (!m_loading)
        return false;
    m_afterLoad.append(std::move(task));
    return true;
}

void QAList::whenLoaded(std::function<void()> task)
{
    if (!heldUntilLoaded(task))
        task();
}

// --- edits and saving

bool QAList::saveEntry(const QAEntry &entry)
{
    // Made on the empty list, it would be stored over the file being read;
    // held until the load ends, it would be lost by a quit or sign-out first.
    if (m_loading)
        return false;
    QList<QAEntry> entries = m_entries;
    QAEntryEditing::save(entries, entry);
    setEntries(entries);
    save();
    return true;
}

void QAList::removeEntry(const QAEntry &entry)
{
    if (heldUntilLoaded([this, entry] { removeEntry(entry); }))
        return;
    QList<QAEntry> entries = m_entries;
    QAEntryEditing::remove(entries, entry);
    setEntries(entries);
    save();
}

void QAList::save()
{
    if (heldUntilLoaded([this] { save(); }))
        return;
    write([entries = m_entries](AccountFiles &files, const QUuid &account, bool *restUnread, QString *setAsideAs) {
        return files.saveQA(account, entries, restUnread, setAsideAs);
    });
}

void QAList::write(Store store)
{
    const quint64 save = ++m_saves;
    const std::optional<QUuid> account = m_account();
    if (!account) {
        // Signed out: nothing is written, and nothing failed.
        if (m_importSave) {
            m_importSave.reset();
            endTransfer(m_importMessage);
        }
        return;
    }
    // Written over, the file's own entries would be lost: it is read first.
    if (m_readFailure) {
        readAgain();
        return;
    }
    const quint64 generation = m_generation;
    m_writer(fileKey(*account),
             [this, files = m_files, account = *account, store = std::move(store), generation,
              save]() -> std::function<void()> {
                 bool restUnread = false;
                 QString setAsideAs;
                 const std::optional<qsizetype> left = store(*files, account, &restUnread, &setAsideAs);
                 return [this, generation, save, left, restUnread, setAsideAs] {
                     saved(generation, save, left, restUnread, setAsideAs);
                 };
             });
}

void QAList::saved(quint64 generation, quint64 save, std::optional<qsizetype> left, bool restUnread,
                   const QString &setAsideAs)
{
    if (generation != m_generation)
        return;
    noteSetAside(setAsideAs);
    // A file changed on disk may hold another rest now.
    if (left && *left != m_leftInFile) {
        m_leftInFile = *left;
        Q_EMIT entriesChanged();
    }
    std::optional<SaveFailure> failure;
    if (!left)
        failure = restUnread ? SaveFailure::restUnread : SaveFailure::write;
    const bool announce = m_saveFailure != failure;
    m_saveFailure = failure;
    // A later save that replaced the one an import waits for stores its list too.
    if (m_importSave && *m_importSave <= save) {
        m_importSave.reset();
        endTransfer(m_importMessage);
    } else if (announce) {
        Q_EMIT transferChanged();
    }
}

// --- import and export

void QAList::beginTransfer(const QString &message)
{
    m_transferring = true;
    m_transferMessage = message;
    Q_EMIT transferChanged();
}

void QAList::endTransfer(const QString &message)
{
    m_transferring = false;
    m_transferMessage = message;
    Q_EMIT transferChanged();
}

void QAList::clearMessage()
{
    if (m_transferMessage.isEmpty())
        return;
    m_transferMessage.clear();
    Q_EMIT transferChanged();
}

void QAList::importFile(FileChooser &chooser)
{
    if (m_transferring)
        return;
    clearMessage();
    const std::optional<QString> path = QAImport::chooseFile(chooser);
    if (!path)
        return;
    beginTransfer(QStringLiteral("正在导入…"));
    applyImport(QtConcurrent::run(&QAImport::importFile, *path, m_entries));
}

// The job merged into the list as it was when the job started. It waits for
// a load under way, and a change of the list since (the load's, an edit)
// makes it merge again into the list as it is now, so nothing is lost; a
// reload drops it. It ends once its list is stored.
void QAList::applyImport(QFuture<QAImport::Merged> job)
{
    const quint64 generation = m_generation;
    const quint64 revision = m_revision;
    whenFinished(this, std::move(job), [this, generation, revision](const QAImport::Merged &merged) {
        if (generation != m_generation)
            return;
        whenLoaded([this, merged, revision] {
            if (revision != m_revision && merged.imported) {
                applyImport(QtConcurrent::run(&QAImport::mergeWithinBounds, m_entries, *merged.imported));
                return;
            }
            if (merged.refused) {
                endTransfer(merged.message);
                return;
            }
            // An import that merged nothing assigns nothing, but still stores and re-recognises.
            if (merged.changed)
                setEntries(merged.entries, merged.recognizer);
            Q_EMIT replaced();
            m_importSave = m_saves + 1;
            m_importMessage = merged.message;
            write([json = merged.json, entries = merged.entries](AccountFiles &files, const QUuid &account,
                                                                 bool *restUnread, QString *setAsideAs) {
                      return files.saveQAJson(account, json, entries, restUnread, setAsideAs);
                  });
        });
    });
}

void QAList::exportFile(FileChooser &chooser, bool asTemplate)
{
    if (m_transferring)
        return;
    clearMessage();
    const std::optional<QString> path = QAExport::chooseFile(chooser, asTemplate);
    if (!path)
        return;
    beginTransfer(QStringLiteral("正在导出…"));
    const quint64 generation = m_generation;
    whenLoaded([this, path = *path, asTemplate, generation] {
        const QList<QAEntry> entries = asTemplate ? QList<QAEntry>() : m_entries;
        whenFinished(this, QtConcurrent::run(&QAExport::write, path, entries),
                     [this, generation](const QString &failure) {
                         if (generation == m_generation)
                             endTransfer(failure);
                     });
    });
}
