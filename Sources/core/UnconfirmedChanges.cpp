/*
 * Keeps one record per entry id for what was added, edited or deleted here, and stores the records
 * as a small JSON file per account. read() and load() fill the table, and added(), edited() and
 * deleted() replace a record under a fresh number and save. carriedBy() copies the numbers an
 * upload covers, and confirm() later drops just the records whose number is still the same.
 * merge() lays the records over the cloud's list; mergeHistoryFile() does the like for a history
 * file that could be read only later.
 */
#include "UnconfirmedChanges.h"

#include "AtomicFile.h"
#include "PlainJson.h"
#include "RegularFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {
const QString addedKey = QStringLiteral("added");
const QString editedKey = QStringLiteral("edited");
const QString deletedKey = QStringLiteral("deleted");
const QString idKey = QStringLiteral("id");
const QString fieldsKey = QStringLiteral("fields");

struct FieldName
{
    UnconfirmedChanges::Field field;
    const char *name;
};
// encode() and decode() share this table. A new Field flag needs a row here: without one encode()
// would leave the flag out, and the edit would be lost at the next start.
constexpr FieldName fieldNames[] = {
    {UnconfirmedChanges::Favorite, "favorite"},
    {UnconfirmedChanges::Pinned, "pinned"},
    {UnconfirmedChanges::Note, "note"},
};

// A time that did not read counts as the oldest.
qint64 createdMs(const ClipboardItem &item)
{
    return item.createdAt().isValid() ? item.createdAt().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// All or nothing: one element that is no UUID refuses the list, and decode() then refuses the
// whole file. A missing key gives an undefined value, which is no array and is refused as well.
std::optional<QList<QUuid>> readIds(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QUuid> ids;
    for (const QJsonValue &v : value.toArray()) {
        const std::optional<QUuid> id = PlainJson::readUuid(v);
        if (!id)
            return std::nullopt;
        ids.append(*id);
    }
    return ids;
}
}

QString UnconfirmedChanges::fileName()
{
    return QStringLiteral("unconfirmed-changes.json");
}

UnconfirmedChanges::Record UnconfirmedChanges::read(const QString &filePath)
{
    Record record;
    if (!QFileInfo::exists(filePath))
        return record;
    record.present = true;
    // Not a regular file (a FIFO would never answer): read as one that does
    // not decode, and not replaced, as it is none of ours.
    RegularFileReader::Failure failure = RegularFileReader::Failure::other;
    // decode() may give nothing too. keepOut stays false then, so the next save() replaces a
    // regular file that did not decode.
    if (const std::optional<QByteArray> bytes = RegularFileReader::read(filePath, -1, &failure))
        record.changes = decode(*bytes);
    else
        record.keepOut = failure == RegularFileReader::Failure::notRegular;
    return record;
}

void UnconfirmedChanges::load(const QUuid &account, const QString &filePath, const Record &record,
                              const QList<ClipboardItem> &history)
{
    m_account = account;
    m_filePath = filePath;
    m_changes.clear();
    m_keepOut = record.keepOut;
    if (!record.present)
        return;
    std::optional<QHash<QUuid, Change>> read = record.changes;
    if (!read) {
        // Which changes the cloud lacks is unknown: keep all that is here.
        read.emplace();
        // Added is the one kind that both keeps an entry the cloud lacks and takes the version
        // here whole. The number 0 is a placeholder until the loop below.
        for (const ClipboardItem &item : history)
            read->insert(item.id(), Change{Kind::Added, 0, 0});
    }
    m_changes = std::move(*read);
    // Above every stamp an upload already under way may carry.
    const quint64 number = ++m_lastNumber;
    // One number for all is enough, as confirm() compares numbers of the same id. With
    // m_lastNumber at 7 before the load every record gets 8, so an upload that carried an id as 5
    // no longer matches it.
    for (Change &change : m_changes)
        change.number = number;
    // historyFileUnread() may have come before this load; the records can be marked only now that
    // they are in the table.
    if (m_historyUnread)
        waitForHistoryFile();
}

// The file is not touched, so the next load() finds the changes again. m_lastNumber goes on
// counting, which keeps numbers from before the sign-out from matching records loaded later.
void UnconfirmedChanges::unload()
{
    m_account.reset();
    m_filePath.clear();
    m_changes.clear();
    m_historyUnread = false;
}

void UnconfirmedChanges::historyFileUnread()
{
    m_historyUnread = true;
    waitForHistoryFile(); // those taken in already; load() marks those it takes in
}

void UnconfirmedChanges::waitForHistoryFile()
{
    for (Change &change : m_changes) {
        // An added entry gets the field flags besides WholeEntry so that edited() can release a
        // single field. All four make 15; pinning the entry afterwards leaves 13, and
        // mergeHistoryFile() then takes everything but the pin from the file. Deleted records have
        // no version to wait for and keep 0.
        if (change.kind == Kind::Added)
            change.inFile = WholeEntry | Favorite | Pinned | Note;
        else if (change.kind == Kind::Edited)
            change.inFile = change.fields;
    }
}

// An id that already has a record, even a deletion, becomes Added and no longer waits for the
// history file. The file is written once for the whole list.
void UnconfirmedChanges::added(const QList<QUuid> &ids)
{
    if (!m_account || ids.isEmpty())
        return;
    for (const QUuid &id : ids)
        record(id, Kind::Added, 0);
    save();
}

void UnconfirmedChanges::edited(const QUuid &id, Field field)
{
    if (!m_account)
        return;
    const auto it = m_changes.constFind(id);
    // The value set now is the one here, not the one the history file holds.
    if (it == m_changes.cend())
        record(id, Kind::Edited, field);
    else if (it->kind == Kind::Added)
        record(id, Kind::Added, 0, it->inFile & ~field); // its whole version here is kept anyway
    else if (it->kind == Kind::Edited)
        record(id, Kind::Edited, it->fields | field, it->inFile & ~field);
    else
        return; // a deleted entry is not edited
    save();
}

// An Added record is replaced, not simply dropped: an upload under way may still bring the entry
// to the cloud, and the deletion keeps merge() from taking it back.
void UnconfirmedChanges::deleted(const QUuid &id)
{
    if (!m_account)
        return;
    record(id, Kind::Deleted, 0);
    save();
}

// Inserting replaces the record of the same id, so the last kind wins. Callers must pass on the
// old fields and inFile themselves if these are to survive.
void UnconfirmedChanges::record(const QUuid &id, Kind kind, int fields, int inFile)
{
    m_changes.insert(id, Change{kind, fields, ++m_lastNumber, inFile});
}

UnconfirmedChanges::Carried UnconfirmedChanges::carriedBy(const QList<ClipboardItem> &history, qsizetype sent) const
{
    Carried carried;
    if (m_changes.isEmpty())
        return carried;
    QHash<QUuid, qsizetype> position;
    // The first of equal ids gives the position, the same choice as in merge().
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (m_changes.contains(history[i].id()) && !position.contains(history[i].id()))
            position.insert(history[i].id(), i);
    }
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        // An entry that has left `history` gets -1: it is not uploaded, yet `at < sent` holds, so
        // its addition or edit can count as carried. With `sent` at 2, positions -1, 0 and 1 pass,
        // while 2 waits for a later upload.
        const qsizetype at = position.value(it.key(), -1);
        const bool uploaded = at >= 0 && at < sent;
        switch (it->kind) {
        case Kind::Deleted:
            if (!uploaded)
                carried.changes.insert(it.key(), {it->number, 0});
            break;
        case Kind::Added:
            if (it->inFile == 0 && at < sent)
                carried.changes.insert(it.key(), {it->number, 0});
            break;
        // With fields 5 and inFile 1 just Note (4) is carried, and the favourite stays recorded
        // after confirm().
        case Kind::Edited:
            // Not the fields whose value here only the unread history file holds.
            if (at < sent && (it->fields & ~it->inFile) != 0)
                carried.changes.insert(it.key(), {it->number, it->fields & ~it->inFile});
            break;
        }
    }
    return carried;
}

void UnconfirmedChanges::confirm(const QUuid &account, const Carried &carried)
{
    // Without an account the comparison fails too, so an answer that arrives after unload()
    // changes nothing.
    if (m_account != account)
        return;
    bool changed = false;
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        const auto sent = carried.changes.constFind(it.key());
        if (sent == carried.changes.cend() || sent->number != it->number) {
            ++it;
            continue;
        }
        changed = true;
        // An edit with fields 5 of which 4 was sent keeps 1 and stays under its old number. Added
        // and Deleted records are settled as a whole and go at once.
        it->fields &= ~sent->fields;
        if (it->kind == Kind::Edited && it->fields != 0)
            ++it;
        else
            it = m_changes.erase(it);
    }
    if (changed)
        save();
}

QList<ClipboardItem> UnconfirmedChanges::merge(const QList<ClipboardItem> &cloud, const QList<ClipboardItem> &local) const
{
    return merge(cloud, local, m_changes);
}

QList<ClipboardItem> UnconfirmedChanges::mergeHistoryFile(const QList<ClipboardItem> &file,
                                                          const QList<ClipboardItem> &local, QSet<QUuid> deleted)
{
    QHash<QUuid, qsizetype> fileIndex;
    for (qsizetype i = file.size() - 1; i >= 0; --i)
        fileIndex.insert(file[i].id(), i); // the first of equal ids wins
    QList<ClipboardItem> here = local;
    // Brings the entries here up to date before the merge, which takes each of them whole as an
    // added one.
    for (ClipboardItem &item : here) {
        const auto change = m_changes.constFind(item.id());
        const auto inFile = fileIndex.constFind(item.id());
        if (change == m_changes.cend() || change->inFile == 0 || inFile == fileIndex.cend())
            continue;
        // Shown meanwhile as another machine had it: what was done here is in the file.
        const ClipboardItem &saved = file[*inFile];
        // WholeEntry picks the base, then each field is picked by its own flag. For an edited
        // entry the base is the one here, and just the fields still waiting come from the file.
        ClipboardItem version = change->inFile & WholeEntry ? saved : item;
        version.setFavorite((change->inFile & Favorite ? saved : item).favorite());
        version.setPinned((change->inFile & Pinned ? saved : item).pinned());
        version.setNote((change->inFile & Note ? saved : item).note());
        item = version;
    }

    // A table for this merge alone. m_changes would not do: an entry of `local` that was not
    // changed here has no record there.
    QHash<QUuid, Change> changes;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        if (it->kind == Kind::Deleted)
            deleted.insert(it.key());
    }
    for (const QUuid &id : std::as_const(deleted))
        changes.insert(id, Change{Kind::Deleted, 0, 0});
    // Inserted after the deletions, so an id both in `deleted` and in `local` ends as Added and
    // stays.
    for (const ClipboardItem &item : std::as_const(here))
        changes.insert(item.id(), Change{Kind::Added, 0, 0});
    const QList<ClipboardItem> merged = merge(file, here, changes);

    // Numbered above every change an upload already under way carries.
    m_historyUnread = false;
    const quint64 number = ++m_lastNumber;
    bool recorded = false;
    // An upload under way may have carried some fields of an edit while others waited. The new
    // number keeps it from confirming that record, and the next upload carries all its fields.
    for (Change &change : m_changes) {
        if (change.inFile != 0)
            change = Change{change.kind, change.fields, number, 0};
    }
    // An entry that was edited here but stands only in the file becomes Added too, so its whole
    // version is kept from now on.
    for (const ClipboardItem &item : merged) {
        if (!changes.contains(item.id())) {
            m_changes.insert(item.id(), Change{Kind::Added, 0, number, 0});
            recorded = true;
        }
    }
    // Numbers and inFile are not part of the saved file, so changing those alone needs no write.
    if (recorded)
        save();
    return merged;
}

QList<ClipboardItem> UnconfirmedChanges::merge(const QList<ClipboardItem> &cloud, const QList<ClipboardItem> &local,
                                               const QHash<QUuid, Change> &changes)
{
    QHash<QUuid, qsizetype> localIndex;
    for (qsizetype i = local.size() - 1; i >= 0; --i)
        localIndex.insert(local[i].id(), i); // the first of equal ids wins
    QSet<QUuid> inCloud;
    for (const ClipboardItem &item : cloud)
        inCloud.insert(item.id());

    QList<ClipboardItem> result;
    for (const ClipboardItem &item : local) {
        const auto change = changes.constFind(item.id());
        if (change != changes.cend() && change->kind == Kind::Added && !inCloud.contains(item.id()))
            result.append(item);
    }
    for (const ClipboardItem &item : cloud) {
        const auto change = changes.constFind(item.id());
        const auto here = localIndex.constFind(item.id());
        // Without a record or a version here there is nothing to lay over the cloud's entry. It
        // stays unless deleted here, even when an added or edited entry has since left `local`.
        if (change == changes.cend() || here == localIndex.cend()) {
            if (change == changes.cend() || change->kind != Kind::Deleted)
                result.append(item);
            continue;
        }
        const ClipboardItem &mine = local[*here];
        switch (change->kind) {
        case Kind::Deleted:
            break;
        case Kind::Added:
            result.append(mine);
            break;
        // With fields 2 the pin comes from here, the favourite and the note from the cloud.
        case Kind::Edited: {
            // Only the fields changed here: what another machine changed in the others stays.
            ClipboardItem merged = item;
            if (change->fields & Favorite)
                merged.setFavorite(mine.favorite());
            if (change->fields & Pinned)
                merged.setPinned(mine.pinned());
            if (change->fields & Note)
                merged.setNote(mine.note());
            result.append(merged);
            break;
        }
        }
    }
    // Either machine's entries may stand anywhere in time relative to the
    // other's; where they stand in the list decides which leave first when
    // the history is cut, so the oldest must be last.
    std::stable_sort(result.begin(), result.end(), [](const ClipboardItem &a, const ClipboardItem &b) {
        // The comparison must be strict: equal times then put neither first, and the stable sort
        // leaves them in the order built above.
        return createdMs(a) > createdMs(b);
    });
    return result;
}

void UnconfirmedChanges::save() const
{
    if (!m_account || m_keepOut)
        return;
    if (m_writer) {
        // The content is encoded now and is always the complete file, so a writer that writes
        // later still writes the state of this call.
        m_writer(m_filePath, encode());
        return;
    }
    // A failed write is silent like every other file write of the history.
    AtomicFile::write(m_filePath, encode(), AtomicFile::Access::OwnerOnly);
}

// Numbers count within one run and waiting is marked anew after a load, so neither is written. The
// order within the arrays is that of the hash and means nothing.
QByteArray UnconfirmedChanges::encode() const
{
    QJsonArray added;
    QJsonArray edited;
    QJsonArray deleted;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        const QJsonValue id = PlainJson::writeUuid(it.key());
        switch (it->kind) {
        case Kind::Added:
            added.append(id);
            break;
        case Kind::Deleted:
            deleted.append(id);
            break;
        case Kind::Edited: {
            QJsonArray fields;
            for (const FieldName &f : fieldNames) {
                // Names follow the table's order: fields 5 gives "favorite", "note".
                if (it->fields & f.field)
                    fields.append(QLatin1String(f.name));
            }
            edited.append(QJsonObject{{idKey, id}, {fieldsKey, fields}});
            break;
        }
        }
    }
    return PlainJson::toCompactJson(QJsonObject{{addedKey, added}, {editedKey, edited}, {deletedKey, deleted}});
}

// Refuses the file as a whole at the first part that does not fit, unknown field names included.
// load() then keeps every entry, where a partly read table could let a merge drop a change.
std::optional<QHash<QUuid, UnconfirmedChanges::Change>> UnconfirmedChanges::decode(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = PlainJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const std::optional<QList<QUuid>> added = readIds(object->value(addedKey));
    const std::optional<QList<QUuid>> deleted = readIds(object->value(deletedKey));
    const QJsonValue edited = object->value(editedKey);
    if (!added || !deleted || !edited.isArray())
        return std::nullopt;
    QHash<QUuid, Change> changes;
    for (const QJsonValue &v : edited.toArray()) {
        const std::optional<QUuid> id = PlainJson::readUuid(v.toObject().value(idKey));
        const std::optional<QStringList> names = PlainJson::readStringList(v.toObject().value(fieldsKey));
        if (!v.isObject() || !id || !names)
            return std::nullopt;
        int fields = 0;
        for (const QString &name : *names) {
            const auto known = std::find_if(std::begin(fieldNames), std::end(fieldNames),
                                            [&](const FieldName &f) { return name == QLatin1String(f.name); });
            if (known == std::end(fieldNames))
                return std::nullopt;
            fields |= known->field;
        }
        changes.insert(*id, Change{Kind::Edited, fields, 0});
    }
    // Later inserts win: an id listed more than once ends as Deleted before Added, and as Added
    // before Edited.
    for (const QUuid &id : *added)
        changes.insert(id, Change{Kind::Added, 0, 0});
    for (const QUuid &id : *deleted)
        changes.insert(id, Change{Kind::Deleted, 0, 0});
    return changes;
}
