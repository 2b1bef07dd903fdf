/*
 * Knows where each account's files lie and loads and saves them so that content it could not read
 * is not overwritten. A load that fails without moving the file away puts its path in
 * m_blockedPaths, and write() refuses such a path until a later load lifts the block. For the Q&A
 * list, m_qaParts remembers which entries stayed in the file beyond the loaded ones, so that a
 * save can carry them over. Both are filled by loads, so an account's file has to be loaded before
 * its first save. They have no lock: one object serves one thread at a time.
 */
#include "AccountFiles.h"

#include "AtomicFile.h"
#include "ClipboardItemCodec.h"
#include "PlainJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>

namespace {
// Only this user may read the history: mode 0700, also for folders an older version made.
QString ensureFolder(const QString &path)
{
    AtomicFile::makePrivateFolder(path); // a failure shows up later as failed reads and writes
    return path;
}
}

QString AccountFiles::historyFileName()
{
    return QStringLiteral("clipboard-items.json");
}

QString AccountFiles::qaFileName()
{
    return QStringLiteral("qa-entries.json");
}

QString AccountFiles::markerFileName()
{
    return QStringLiteral("legacy-data-migrated-to.txt");
}

QString AccountFiles::setAsideNotice(const QString &list, const QString &name)
{
    return list + QStringLiteral("未能读取：内容无法识别，已另存为“") + name + QStringLiteral("”");
}

QString AccountFiles::withNotice(const QString &message, const QString &notice)
{
    // With one of the two empty the other is returned as it is, without a stray line break.
    if (message.isEmpty() || notice.isEmpty())
        return message + notice;
    return message + QLatin1Char('\n') + notice;
}

bool AccountFiles::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to) || QDir().rename(from, to);
}

AccountFiles::AccountFiles(const QString &dataLocation, RenameFunction rename)
    : m_dataLocation(dataLocation), m_rename(std::move(rename))
{
}

// Asking for a path also makes the folder, here and in the functions built on this one, so even a
// path lookup touches the disk.
QString AccountFiles::rootPath() const
{
    return ensureFolder(m_dataLocation + QStringLiteral("/MireloNative"));
}

QString AccountFiles::accountPath(const std::optional<QUuid> &account) const
{
    // The guest's folder is only named here, while an account's folder is made, level by level, so
    // that "users" becomes private as well.
    if (!account)
        return rootPath() + QStringLiteral("/guest");
    return ensureFolder(ensureFolder(rootPath() + QStringLiteral("/users")) + QLatin1Char('/')
                        + PlainJson::uuidText(*account));
}

QString AccountFiles::historyPath(const std::optional<QUuid> &account) const
{
    return accountPath(account) + QLatin1Char('/') + historyFileName();
}

QString AccountFiles::qaPath(const std::optional<QUuid> &account) const
{
    return accountPath(account) + QLatin1Char('/') + qaFileName();
}

QString AccountFiles::imagesPath(const std::optional<QUuid> &account) const
{
    return ensureFolder(accountPath(account) + QStringLiteral("/images"));
}

QString AccountFiles::richDataPath(const std::optional<QUuid> &account) const
{
    return ensureFolder(accountPath(account) + QStringLiteral("/rich-data"));
}

// Copies the files found directly under the root to the first account that gets here; the marker
// then keeps every later account from receiving them too. The sources stay in place.
void AccountFiles::migrateLegacyDataIfNeeded(const QUuid &account)
{
    const QString root = rootPath();
    const QString marker = root + QLatin1Char('/') + markerFileName();
    if (QFileInfo::exists(marker))
        return;
    accountPath(account);
    const QString sources[] = {historyFileName(), qaFileName()};
    const QString targets[] = {historyPath(account), qaPath(account)};
    for (int i = 0; i < 2; ++i) {
        const QString source = root + QLatin1Char('/') + sources[i];
        // A target that exists is newer than the source or was copied by a run that did not
        // finish, so it is kept.
        if (!QFileInfo::exists(source) || QFileInfo::exists(targets[i]))
            continue;
        // Only a regular file is copied: a FIFO there must not hold up the sign-in.
        if (const std::optional<QByteArray> bytes = RegularFileReader::read(source))
            AtomicFile::write(targets[i], *bytes, AtomicFile::Access::OwnerOnly);
    }
    // Written last: a run that stops earlier starts over the next time and skips what it has
    // already copied.
    AtomicFile::write(marker, PlainJson::uuidText(account).toUtf8(), AtomicFile::Access::OwnerOnly);
}

template<typename T, typename Decode>
AccountFiles::Loaded<T> AccountFiles::load(const QString &path, Decode decode, FileIdentity *identity)
{
    // Each load judges the file afresh. The block returns below if the file still can't be read or
    // can't be set aside.
    m_blockedPaths.remove(path);
    Loaded<T> result;
    // A file that could not be opened or read (no access, no descriptor
    // left, an I/O error, a folder, no regular file) was not judged: it
    // stays where it is, and no save replaces it until a load reads it.
    const auto notRead = [&](RegularFileReader::Failure why) {
        result = Loaded<T>();
        result.status = Loaded<T>::Status::Unreadable;
        result.readFailure = why;
        m_blockedPaths.insert(path);
        return result;
    };
    RegularFileReader::Failure failure = RegularFileReader::Failure::other;
    const std::unique_ptr<QFile> file = RegularFileReader::open(path, &failure, identity);
    // A missing file is no failure: the result stays at its defaults and the path unblocked, so a
    // save may create the file.
    if (!file)
        return failure == RegularFileReader::Failure::missing ? result : notRead(failure);
    const bool decoded = decode(*file, result);
    // Checked before the decoder's verdict, because a read that broke off can look like bad
    // content, and an intact file would then be set aside.
    if (file->error() != QFileDevice::NoError)
        return notRead(RegularFileReader::Failure::other);
    file->close();
    if (decoded) {
        result.status = Loaded<T>::Status::Loaded;
        return result;
    }
    // Starts from an empty result again, to drop whatever the decoder had filled in before it
    // refused.
    result = Loaded<T>();
    result.status = Loaded<T>::Status::Unreadable;
    result.setAsideAs = setAside(path);
    // The unrecognized content still lies under its own name, where the next save would replace
    // it.
    if (result.setAsideAs.isEmpty())
        m_blockedPaths.insert(path);
    return result;
}

QString AccountFiles::setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    // Two failures within one second must not overwrite each other.
    for (int n = 1; n < 100; ++n) {
        // The first file of a second gets the plain stamp, the next ones end in -2, -3 and so on
        // up to -99. Only the first free name is tried: if that rename fails, the empty result
        // tells the caller that the file has not moved.
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(target))
            continue;
        return m_rename(path, target) ? QFileInfo(target).fileName() : QString();
    }
    return QString();
}

// Gives false both for a failed read and for content that is no list; load() tells them apart by
// the file's error state.
template<typename T>
bool AccountFiles::decodeWhole(QFile &file, Loaded<T> &loaded)
{
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    std::optional<QList<T>> list = T::listFromJsonBytes(bytes);
    if (!list)
        return false;
    loaded.list = std::move(*list);
    return true;
}

AccountFiles::Loaded<ClipboardItem> AccountFiles::loadHistory(const QUuid &account)
{
    return load<ClipboardItem>(historyPath(account), &AccountFiles::decodeWhole<ClipboardItem>);
}

AccountFiles::Loaded<QAEntry> AccountFiles::loadQA(const QUuid &account)
{
    const QString path = qaPath(account);
    // Forgotten before the load, so that a failed one leaves no description of earlier content for
    // a save to rely on.
    m_qaParts.remove(path);
    std::optional<QAListFile::Rest> rest;
    FileIdentity identity;
    Loaded<QAEntry> loaded = load<QAEntry>(
        path,
        [&rest](QFile &file, Loaded<QAEntry> &result) {
            std::optional<QAListFile::Read> read = QAListFile::read(file);
            if (!read)
                return false;
            result.list = std::move(read->entries);
            rest = read->rest;
            result.leftInFile = rest ? rest->count : 0;
            return true;
        },
        &identity);
    // The status is checked too, since the decoder may have set rest before a read error turned
    // the load into a failure.
    if (rest && loaded.status == Loaded<QAEntry>::Status::Loaded)
        m_qaParts.insert(path, QAPart{QAListFile::known(loaded.list), *rest, identity});
    return loaded;
}

// For a blocked file the save tries to read it first. If that works, the content goes back to the
// caller as FileReads and nothing is written. The caller can work that list into its items and
// call again with it as merged; when the file still holds the same list, nothing in it is unknown
// any more and the write goes ahead. An empty merged equals no list, not even an empty one.
AccountFiles::HistorySave AccountFiles::saveHistory(const QUuid &account, const QList<ClipboardItem> &items,
                                                    const std::optional<QList<ClipboardItem>> &merged)
{
    using Outcome = HistorySave::Outcome;
    const QString path = historyPath(account);
    QString setAsideAs;
    if (m_blockedPaths.contains(path)) {
        Loaded<ClipboardItem> file = loadHistory(account);
        if (m_blockedPaths.contains(path))
            return {Outcome::Unread, {}};
        if (file.status == Loaded<ClipboardItem>::Status::Loaded && merged != file.list) {
            // loadHistory has just lifted the block. It is put back so that the next save, too,
            // has to show that it knows this content.
            m_blockedPaths.insert(path);
            return {Outcome::FileReads, std::move(file.list)};
        }
        // Gone, or set aside: nothing there to lose.
        setAsideAs = file.setAsideAs;
    }
    if (!write(path, [&items](QIODevice &file) { return ClipboardItemCodec::writeList(file, items); }))
        return {Outcome::WriteFailed, {}, setAsideAs};
    return {Outcome::Saved, {}, setAsideAs};
}

bool AccountFiles::historyUnread(const QUuid &account) const
{
    return m_blockedPaths.contains(historyPath(account));
}

// Gives the number of entries that remain in the file beyond the list, or nullopt when nothing was
// saved.
std::optional<qsizetype> AccountFiles::saveQA(const QUuid &account, const QList<QAEntry> &entries, bool *restUnread,
                                              QString *setAsideAs)
{
    return saveQAJson(account, QAEntry::listToJsonBytes(entries), entries, restUnread, setAsideAs);
}

// json and entries have to be the same list in two forms: json is what gets written, entries
// supplies the ids to compare with the file.
std::optional<qsizetype> AccountFiles::saveQAJson(const QUuid &account, const QByteArray &json,
                                                  const QList<QAEntry> &entries, bool *restUnread,
                                                  QString *setAsideAs)
{
    const QString path = qaPath(account);
    const auto part = m_qaParts.find(path);
    if (part != m_qaParts.end())
        return saveQAWithRest(path, *part, json, entries, restUnread, setAsideAs);
    if (!write(path, json))
        return std::nullopt;
    return 0;
}

// Saves the list together with the entries that only the file holds. The quick way copies them
// unread from a file known to be unchanged; otherwise carryOver goes through the file from its
// start. Only a file that turns out to be no list is set aside.
std::optional<qsizetype> AccountFiles::saveQAWithRest(const QString &path, QAPart &part, const QByteArray &json,
                                                      const QList<QAEntry> &entries, bool *restUnread,
                                                      QString *setAsideAs)
{
    if (m_blockedPaths.contains(path))
        return std::nullopt;
    QAListFile::Claims claims = QAListFile::claims(part.known, QAEntry::idsOf(entries), part.rest);
    // part changes only after the write has succeeded: fill still reads the old part.rest while
    // writing, and after a failure part must go on describing the file that is there. The identity
    // taken from the write lets the next save recognize its own file.
    const auto store = [&](const std::function<std::optional<QAListFile::Rest>(QIODevice &)> &fill) {
        std::optional<QAListFile::Rest> rest;
        FileIdentity written;
        if (!write(
                path,
                [&](QIODevice &out) {
                    rest = fill(out);
                    return rest.has_value();
                },
                &written))
            return false;
        part.known = QAListFile::known(entries, part.known);
        part.rest = std::move(*rest);
        part.file = written;
        return true;
    };
    const auto listAlone = [&json](QIODevice &out) -> std::optional<QAListFile::Rest> {
        if (out.write(json) != json.size())
            return std::nullopt;
        // The list alone leaves no rest: JSON of 120 bytes gives 119, 119, 120 and 0.
        return QAListFile::Rest{json.size() - 1, json.size() - 1, json.size(), 0, {}, {}};
    };
    const auto saved = [&part](bool stored) -> std::optional<qsizetype> {
        if (!stored)
            return std::nullopt;
        return part.rest.count;
    };
    // Marks a failure that lies with the existing file. A failed write also gives nullopt, but
    // leaves restUnread alone.
    const auto unread = [restUnread]() -> std::optional<qsizetype> {
        if (restUnread)
            *restUnread = true;
        return std::nullopt;
    };

    RegularFileReader::Failure failure = RegularFileReader::Failure::other;
    FileIdentity identity;
    const std::unique_ptr<QFile> source = RegularFileReader::open(path, &failure, &identity);
    if (!source) {
        // A file that is gone is replaced by the list alone; its entries come
        // back with it. One that is there but could not be opened may still
        // hold them: the save fails, and the next one tries again.
        if (failure == RegularFileReader::Failure::missing)
            return saved(store(listAlone));
        return unread();
    }

    // The file written or read last, unchanged: its rest is copied as it is,
    // unless the list took over one of its entries.
    const bool sameFile = part.file == identity && !QAListFile::takesOver(claims, part.rest);
    if (sameFile && part.rest.count == 0)
        return saved(store(listAlone));
    if (sameFile) {
        bool changed = false;
        const bool stored = store([&](QIODevice &out) { return QAListFile::write(out, json, *source, part.rest, &changed); });
        // A failure with the source unchanged lies in the writing, and carryOver would meet it as
        // well. Only a changed source is worth the second way.
        if (stored || !changed)
            return saved(stored);
        // The attempt above has moved the read position, and carryOver needs the file from its
        // beginning.
        if (!source->seek(0))
            return unread();
    }

    QAListFile::SourceFailure sourceFailure = QAListFile::SourceFailure::none;
    for (;;) {
        if (store([&](QIODevice &out) { return QAListFile::carryOver(out, json, *source, claims, &sourceFailure); }))
            return part.rest.count;
        // Written again once, without the entries taken for ids the file holds more than once.
        if (sourceFailure != QAListFile::SourceFailure::idRepeated)
            break;
        // Cleared so that a write failure in the next round is not taken for this round's finding.
        sourceFailure = QAListFile::SourceFailure::none;
        if (!source->seek(0))
            return unread();
    }
    switch (sourceFailure) {
    // Here none means that the source was fine and the writing failed. The loop does not end on
    // idRepeated, so that case is just named for completeness.
    case QAListFile::SourceFailure::none:
    case QAListFile::SourceFailure::idRepeated:
        return std::nullopt;
    case QAListFile::SourceFailure::unreadable:
        return unread();
    case QAListFile::SourceFailure::notAList:
        break;
    }
    // No list any more: like at a load, it is set aside, and the list is written alone.
    const QString asideAs = setAside(path);
    if (asideAs.isEmpty()) {
        // From now on saves of this list stop at the check at the top, until a load has read the
        // file or moved it away.
        m_blockedPaths.insert(path);
        return std::nullopt;
    }
    // Reported before the last write, so the caller learns the new name even if that write fails.
    if (setAsideAs)
        *setAsideAs = asideAs;
    return saved(store(listAlone));
}

bool AccountFiles::write(const QString &path, const QByteArray &bytes, FileIdentity *written)
{
    // A short write counts as a failure, so a truncated file is not taken for a saved one.
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, written);
}

bool AccountFiles::write(const QString &path, const std::function<bool(QIODevice &)> &fill, FileIdentity *written)
{
    // Both kinds of save end here, so this one check covers them whichever way they came.
    if (m_blockedPaths.contains(path))
        return false;
    return AtomicFile::write(path, fill, AtomicFile::Access::OwnerOnly, written);
}
