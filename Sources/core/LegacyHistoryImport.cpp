/*
 * Turns a legacy file and the current history into a new list and a message, without changing the
 * history passed in. run gets a path and hands it to importFile, which gives the loader a set of
 * identity strings so that duplicates are dropped while loading, then puts what is left in front
 * through merge. Cancelling leaves both parts of the outcome empty; a load error sets only the
 * message.
 */
#include "LegacyHistoryImport.h"

#include "FileChooser.h"
#include "LegacyCopyQImporter.h"

#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

QString LegacyHistoryImport::defaultLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/ordina/ordina/ordina_tab_JmNsaXBib2FyZA==.dat");
}

QStringList LegacyHistoryImport::nameFilters()
{
    return {QStringLiteral("数据文件 (*.dat)")};
}

LegacyHistoryImport::Outcome LegacyHistoryImport::run(const QList<ClipboardItem> &history,
                                                      const QString &imagesFolder, FileChooser &chooser,
                                                      const QString &defaultPath)
{
    const std::optional<QString> path = chooseFile(chooser, defaultPath);
    if (!path)
        return {};
    return importFile(history, imagesFolder, *path);
}

std::optional<QString> LegacyHistoryImport::chooseFile(FileChooser &chooser, const QString &defaultPath)
{
    if (!defaultPath.isEmpty() && QFileInfo::exists(defaultPath))
        return defaultPath;
    const std::optional<QString> chosen = chooser.openFile(nameFilters());
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

LegacyHistoryImport::Outcome LegacyHistoryImport::importFile(const QList<ClipboardItem> &history,
                                                             const QString &imagesFolder, const QString &filePath)
{
    QSet<QString> known;
    known.reserve(history.size());
    for (const ClipboardItem &item : history)
        known.insert(identity(item));
    // Only the new entries that can make the cut are finished and get their
    // image files; the others are only counted.
    LegacyCopyQImporter::Selection selection;
    // LegacyLoader may ask this from several threads at once, so the set is complete before the
    // load and only read during it.
    selection.isKnown = [&known](ClipKind kind, const QString &text, const QString &imagePath) {
        return known.contains(identity(kind, text, imagePath));
    };
    selection.limit = historyCap;
    const LegacyCopyQImporter::Result loaded = LegacyCopyQImporter::load(
        filePath, imagesFolder, LegacyCopyQImporter::defaultReferenceFolders(filePath), &selection);
    if (loaded.error)
        return {std::nullopt, QStringLiteral("导入失败：") + loaded.error->message()};
    QList<ClipboardItem> merged = merge(history, loaded.items);
    // Both counts cover more than the kept items: 800 made and 620 new report 620 added and 180
    // skipped, though at most 500 are merged.
    const int added = int(loaded.newCount);
    return {std::move(merged), successMessage(added, int(loaded.madeCount) - added)};
}

QString LegacyHistoryImport::identity(const ClipboardItem &item)
{
    return identity(item.kind(), item.text(), item.imagePath().value_or(QString()));
}

QString LegacyHistoryImport::identity(ClipKind kind, const QString &text, const QString &imagePath)
{
    return rawValue(kind) + QLatin1Char('|') + text + QLatin1Char('|') + imagePath;
}

QList<ClipboardItem> LegacyHistoryImport::merge(const QList<ClipboardItem> &history,
                                                const QList<ClipboardItem> &fresh)
{
    // Cut first so that the next length cannot go below zero, which mid() takes as the whole list.
    // With 120 fresh and 450 old entries, 380 old ones follow and the last 70 fall away.
    QList<ClipboardItem> merged = fresh.mid(0, historyCap);
    merged += history.mid(0, historyCap - merged.size());
    return merged;
}

QString LegacyHistoryImport::successMessage(int added, int skipped)
{
    return QStringLiteral("已导入 %1 条旧版记录（跳过重复 %2 条）").arg(added).arg(skipped);
}
