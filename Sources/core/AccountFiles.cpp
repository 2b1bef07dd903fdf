#include "AccountFiles.h"

#include "AtomicFile.h"
#include "ClipboardItemCodec.h"
#include "PlainJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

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

bool AccountFiles::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to) || QDir().rename(from, to);
}

AccountFiles::AccountFiles(const QString &dataLocation, RenameFunction rename)
    : m_dataLocation(dataLocation), m_rename(std::move(rename))
{
}

QString AccountFiles::rootPath() const
{
    return ensureFolder(m_dataLocation + QStringLiteral("/MireloNative"));
}

QString AccountFiles::accountPath(const std::optional<QUuid> &account) const
{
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
        if (QFileInfo::exists(source) && !QFileInfo::exists(targets[i]) && QFile::copy(source, targets[i]))
            QFile::setPermissions(targets[i], QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    AtomicFile::write(marker, PlainJson::uuidText(account).toUtf8(), AtomicFile::Access::OwnerOnly);
}

template<typename T, typename Decode>
AccountFiles::Loaded<T> AccountFiles::load(const QString &path, Decode decode)
{
    m_blockedPaths.remove(path);
    Loaded<T> result;
    if (!QFileInfo::exists(path))
        return result;
    // A file that could not be opened or read (no access, no descriptor
    // left, an I/O error, a folder) was not judged: it stays where it is,
    // and no save replaces it until a load reads it.
    const auto notRead = [&] {
        result = Loaded<T>();
        result.status = Loaded<T>::Status::Unreadable;
        m_blockedPaths.insert(path);
        return result;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notRead();
    const bool decoded = decode(file, result);
    if (file.error() != QFileDevice::NoError)
        return notRead();
    file.close();
    if (decoded) {
        result.status = Loaded<T>::Status::Loaded;
        return result;
    }
    result = Loaded<T>();
    result.status = Loaded<T>::Status::Unreadable;
    if (!setAside(path))
        m_blockedPaths.insert(path);
    return result;
}

bool AccountFiles::setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    // Two failures within one second must not overwrite each other.
    for (int n = 1; n < 100; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(target))
            continue;
        return m_rename(path, target);
    }
    return false;
}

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
    m_qaRests.remove(path);
    std::optional<QAListFile::Rest> rest;
    Loaded<QAEntry> loaded = load<QAEntry>(path, [&rest](QFile &file, Loaded<QAEntry> &result) {
        std::optional<QAListFile::Read> read = QAListFile::read(file);
        if (!read)
            return false;
        result.list = std::move(read->entries);
        rest = read->rest;
        result.leftInFile = rest ? rest->count : 0;
        return true;
    });
    if (rest && loaded.status == Loaded<QAEntry>::Status::Loaded)
        m_qaRests.insert(path, *rest);
    return loaded;
}

AccountFiles::HistorySave AccountFiles::saveHistory(const QUuid &account, const QList<ClipboardItem> &items,
                                                    const std::optional<QList<ClipboardItem>> &merged)
{
    using Outcome = HistorySave::Outcome;
    const QString path = historyPath(account);
    if (m_blockedPaths.contains(path)) {
        Loaded<ClipboardItem> file = loadHistory(account);
        if (m_blockedPaths.contains(path))
            return {Outcome::Unread, {}};
        if (file.status == Loaded<ClipboardItem>::Status::Loaded && merged != file.list) {
            m_blockedPaths.insert(path);
            return {Outcome::FileReads, std::move(file.list)};
        }
        // Gone, or set aside: nothing there to lose.
    }
    if (!write(path, [&items](QIODevice &file) { return ClipboardItemCodec::writeList(file, items); }))
        return {Outcome::WriteFailed, {}};
    return {Outcome::Saved, {}};
}

bool AccountFiles::historyUnread(const QUuid &account) const
{
    return m_blockedPaths.contains(historyPath(account));
}

std::optional<qsizetype> AccountFiles::saveQA(const QUuid &account, const QList<QAEntry> &entries, bool *restUnread)
{
    return saveQAJson(account, QAEntry::listToJsonBytes(entries), restUnread);
}

std::optional<qsizetype> AccountFiles::saveQAJson(const QUuid &account, const QByteArray &json, bool *restUnread)
{
    const QString path = qaPath(account);
    if (m_qaRests.contains(path)) {
        bool changed = false;
        if (const std::optional<qsizetype> left = saveQAWithRest(path, json, changed, restUnread))
            return left;
        if (!changed)
            return std::nullopt;
        // Removed, restored, synced or edited since it was read: what lies
        // past the bounds now is found, and judged, again.
        loadQA(account);
        if (m_qaRests.contains(path))
            return saveQAWithRest(path, json, changed, restUnread);
    }
    if (!write(path, json))
        return std::nullopt;
    return 0;
}

std::optional<qsizetype> AccountFiles::saveQAWithRest(const QString &path, const QByteArray &json, bool &sourceChanged,
                                                      bool *sourceUnread)
{
    // The entries that were not loaded are copied from the file being replaced.
    const QAListFile::Rest rest = m_qaRests.value(path);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        // A file that is gone is replaced by the list alone. One that is
        // there but could not be opened may still hold the entries: the save
        // fails, and the next one tries again.
        if (!QFileInfo::exists(path))
            sourceChanged = true;
        else if (sourceUnread)
            *sourceUnread = true;
        return std::nullopt;
    }
    std::optional<QAListFile::Rest> written;
    if (!write(path, [&](QIODevice &out) {
            written = QAListFile::write(out, json, source, rest, &sourceChanged);
            return written.has_value();
        }))
        return std::nullopt;
    m_qaRests.insert(path, *written);
    return written->count;
}

bool AccountFiles::write(const QString &path, const QByteArray &bytes)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

bool AccountFiles::write(const QString &path, const std::function<bool(QIODevice &)> &fill)
{
    if (m_blockedPaths.contains(path))
        return false;
    return AtomicFile::write(path, fill, AtomicFile::Access::OwnerOnly);
}

