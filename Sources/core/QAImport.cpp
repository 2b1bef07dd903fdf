/*
 * Turns a chosen file into entries and merges them into a copy of the current list. Reading yields
 * either entries or a failure message, and the merge result is checked against the bounds before
 * the stored form and the recognizer are prepared. The caller's list is never modified by an
 * import, so a refused result can simply be dropped. The merge can also be run alone on entries
 * already read, when the list has changed in the meantime.
 */
#include "QAImport.h"

#include "FileChooser.h"
#include "QACsvCodec.h"
#include "QATextDecoder.h"
#include "RegularFileReader.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QUuid>

namespace {

QAImport::Read refused(const QString &reason)
{
    return {{}, QAImport::failureMessage(reason)};
}

QString tooManyEntries()
{
    return QStringLiteral("问答列表最多 %1 条").arg(QAImport::maxEntries);
}

QString megabytes(qint64 bytes)
{
    // The shift divides by 1048576 and drops the remainder: 1 << 20 bytes gives "1 MB", and one
    // byte less would give "0 MB".
    return QStringLiteral("%1 MB").arg(bytes >> 20);
}

} // namespace

QStringList QAImport::nameFilters()
{
    return {QStringLiteral("问答文件 (*.csv *.json)"), QStringLiteral("逗号分隔文本 (*.csv)"),
            QStringLiteral("JSON (*.json)")};
}

std::optional<QString> QAImport::chooseFile(FileChooser &chooser)
{
    std::optional<QString> path = chooser.openFile(nameFilters());
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

QString QAImport::failureMessage(const QString &reason)
{
    return QStringLiteral("导入失败：") + reason + QStringLiteral("，未导入任何问答");
}

QAImport::Read QAImport::readFile(const QString &path)
{
    // Preset so that a failure the reader does not classify still has a defined value.
    RegularFileReader::Failure failure = RegularFileReader::Failure::other;
    const std::optional<QByteArray> data = RegularFileReader::read(path, maxFileSize, &failure);
    if (!data) {
        return refused(failure == RegularFileReader::Failure::tooLarge
                           ? QStringLiteral("文件超过 ") + megabytes(maxFileSize)
                           : RegularFileReader::failureText(failure));
    }
    return decode(path, *data);
}

QAImport::Read QAImport::decode(const QString &fileName, const QByteArray &data)
{
    // Only the part after the last dot counts, so "a.csv.JSON" takes this branch.
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("json")) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        // JSON is never read again as CSV: its lines would become junk entries.
        if (error.error == QJsonParseError::NoError) {
            // Stays empty when the document is an object, so that case and an array with a bad
            // entry share one refusal.
            std::optional<QList<QAEntry>> entries;
            if (document.isArray())
                entries = QAEntry::listFromJson(document.array());
            if (!entries)
                return refused(QStringLiteral("JSON 文件不是问答列表"));
            if (entries->size() > maxEntries)
                return refused(tooManyEntries());
            return {*entries, {}};
        }
    }
    // A ".json" file that failed to parse also arrives here and is tried as CSV.
    const std::optional<QString> text = QATextDecoder::decode(data);
    if (!text)
        return refused(QStringLiteral("不是 CSV 或 JSON 文本文件"));
    // With the limit of 5000, decoding stops at 5001 entries: enough to prove the file is over the
    // bound without building the rest.
    QList<QAEntry> entries = QACsvCodec::decode(*text, maxEntries);
    if (entries.size() > maxEntries)
        return refused(tooManyEntries());
    return {entries, {}};
}

QAImport::Merged QAImport::importFile(const QString &path, const QList<QAEntry> &list)
{
    const Read read = readFile(path);
    if (!read.failure.isEmpty()) {
        Merged result;
        result.refused = true;
        result.message = read.failure;
        return result;
    }
    return mergeWithinBounds(list, read.entries);
}

QAImport::Merged QAImport::mergeWithinBounds(const QList<QAEntry> &list, const QList<QAEntry> &imported)
{
    Merged result;
    // Set before the bounds check, so even a refused result carries the file's entries and can be
    // merged again into a list that has changed since.
    result.imported = imported;
    result.entries = list;
    const qsizetype merged = merge(result.entries, imported);
    std::optional<QString> overBound;
    // The count is tested first, which spares encoding a list that is already too long.
    if (result.entries.size() > maxEntries)
        overBound = tooManyEntries();
    else if (QACsvCodec::encode(result.entries).size() > maxListSize)
        overBound = QStringLiteral("问答列表最多 ") + megabytes(maxListSize);
    if (overBound) {
        result.refused = true;
        result.message = failureMessage(*overBound);
        return result;
    }
    result.json = QAEntry::listToJsonBytes(result.entries);
    result.changed = result.entries != list;
    result.recognizer = QARecognizer(result.entries);
    // Nothing merged is not a refusal: the unchanged list, its JSON and recognizer are still
    // filled in, and only the message tells the user.
    if (merged == 0)
        result.message = failureMessage(QStringLiteral("文件中没有问答"));
    return result;
}

qsizetype QAImport::merge(QList<QAEntry> &entries, const QList<QAEntry> &imported)
{
    // Normalised question -> first index with it, and how often each id occurs.
    QHash<QString, qsizetype> indexOfQuestion;
    // Counts rather than a set, because the list may already hold an id twice; replacing one
    // holder must not free the id while the other remains.
    QHash<QUuid, int> idUses;
    // Backwards, so that for a repeated question the first index wins.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        indexOfQuestion.insert(QARecognizer::normalize(entries.at(i).question), i);
        ++idUses[entries.at(i).id];
    }

    // Gives the entry an id with no current use and records it. value() yields 0 for an unknown
    // id, so an unused one is kept as it came.
    const auto claimId = [&idUses](QAEntry &entry) {
        while (idUses.value(entry.id) > 0)
            entry.id = QUuid::createUuid();
        ++idUses[entry.id];
    };

    qsizetype merged = 0;
    for (QAEntry entry : imported) {
        if (entry.question.trimmed().isEmpty())
            continue;
        ++merged;
        const QString key = QARecognizer::normalize(entry.question);
        const auto found = indexOfQuestion.constFind(key);
        if (found != indexOfQuestion.constEnd()) {
            QAEntry &slot = entries[*found];
            // The replaced entry gives up its id before the new one claims. If both have id A,
            // used once, the count drops to 0 and the import keeps A; in the other order it would
            // needlessly get a fresh id.
            --idUses[slot.id];
            claimId(entry);
            slot = entry;
        } else {
            claimId(entry);
            // The size before the append is the new entry's index. Recording it lets a later
            // import with the same question replace this one, so the last in the file wins.
            indexOfQuestion.insert(key, entries.size());
            entries.append(entry);
        }
    }
    return merged;
}
