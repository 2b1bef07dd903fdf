#pragma once

#include "ClipboardItem.h"
#include "LegacyByteBudget.h"
#include "LegacyImportError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ImageFileWriter;
class LegacyDataReader;

// Reads the earlier product's history file (a tab file in CopyQ's item
// format) and turns its items into history entries. Holds no state and
// touches no store; image files go into the folder the caller names.
class LegacyCopyQImporter
{
public:
    LegacyCopyQImporter() = delete;

    // One item's formats: expanded name -> bytes, and expanded name (without
    // "FILE:") -> path of the file that holds the bytes.
    using Values = QMap<QString, QByteArray>;
    using Files = QMap<QString, QString>;

    // Which of the entries made from the file a load keeps; without one it
    // keeps them all. Image files are written only for entries kept.
    struct Selection
    {
        // Whether the history already holds an entry of this kind, text and
        // image path. Called from several threads at once.
        std::function<bool(ClipKind kind, const QString &text, const QString &imagePath)> isKnown;
        // At most this many of the other entries, the first in file order; -1 for all.
        qsizetype limit = -1;
    };

    struct Result
    {
        QList<ClipboardItem> items; // file order; empty when `error` is set
        std::optional<LegacyImportError> error;
        qsizetype madeCount = 0; // entries made from the file
        qsizetype newCount = 0;  // of those, the ones the selection does not know
    };

    // An entry not yet kept: for an image entry, the bytes its file gets.
    struct Made
    {
        ClipboardItem item;
        std::optional<QByteArray> image;
    };
    // Told each entry's kind, text and image path as soon as they are known;
    // the entry is finished only when it answers true.
    using Keep = std::function<bool(ClipKind kind, const QString &text, const QString &imagePath)>;

    static constexpr qint32 maxItemCount = 100000;
    static constexpr qint32 maxFormatCount = 1000;
    // Announced uncompressed sizes above this are not decoded.
    static constexpr qint64 maxDecompressedSize = 100000000;
    // Referenced files larger than this are skipped.
    static constexpr qint64 maxReferencedFileSize = 100000000;
    // Larger history files are refused before anything is read (2 GiB).
    static constexpr qint64 maxFileSize = qint64(1) << 31;

    // Reads the file and makes its entries. "FILE:" references are read only
    // inside defaultReferenceFolders(filePath).
    static Result load(const QString &filePath, const QString &imageDestination);
    static Result load(const QString &filePath, const QString &imageDestination,
                       const QStringList &referenceFolders, const Selection *selection = nullptr);
    // The same for bytes already in memory, with a budget for the size of `data`.
    static Result loadData(const QByteArray &data, const QString &imageDestination,
                           const QStringList &referenceFolders);
    // Large files are read on several threads (`threads`, 0 for as many as
    // the machine runs at once) when that cannot change the outcome.
    static Result loadData(const QByteArray &data, const QString &imageDestination,
                           const QStringList &referenceFolders, LegacyByteBudget &budget,
                           const Selection *selection = nullptr, int threads = 0);

    // The folders a "FILE:" reference may point into: the legacy file's own
    // folder tree (unless that folder is "/", the home folder or above it)
    // and the data root's "ordina" and "copyq" folders, where newer versions
    // keep large values as separate files.
    static QStringList defaultReferenceFolders(const QString &filePath);

    // Walks the items of `data`, handing each complete item's formats to
    // `onItem`, and returns the error that stopped reading, if any. Only the
    // formats an entry is made from are decompressed; others stay as stored.
    // Without a budget, inflating is limited only per value.
    static std::optional<LegacyImportError> readItems(
        const QByteArray &data, const std::function<void(const Values &, const Files &)> &onItem,
        LegacyByteBudget *budget = nullptr);

    // The item at the reader's position (the reader must have checked its
    // layout already, see LegacyItemIndex), inflating only the formats an
    // entry is made from. With `shareBytes` the values are views into the
    // reader's data and live no longer than it.
    static std::optional<std::pair<Values, Files>> readItem(LegacyDataReader &reader, LegacyByteBudget *budget,
                                                            bool shareBytes);

    // The prefix table of the one-character name index; "" for none.
    static const QStringList &mimePrefixes();
    // The index a name's first character stands for (a hex digit); -1 for none.
    static int prefixIndex(char16_t first);
    static QString expandMime(const QString &name);
    // A 4-byte big-endian size, then a raw DEFLATE or zlib stream. Gives the
    // data unchanged when it does not decode to exactly that size, or when
    // that size is more than the budget has left.
    static QByteArray decompress(const QByteArray &data, LegacyByteBudget *budget = nullptr);

    // One item's maps to an entry, or nothing when there is no usable text or
    // image. Only the referenced files of formats the entry is made from are
    // read, each charged to the budget when there is one. An image file is
    // written at once, or handed to `writer` when there is one.
    static std::optional<ClipboardItem> makeItem(const Values &values, const Files &files,
                                                 const QString &imageDestination,
                                                 const QStringList &referenceFolders,
                                                 LegacyByteBudget *budget = nullptr,
                                                 ImageFileWriter *writer = nullptr);
    // makeItem without writing: nothing when there is no entry or `keep` turns it down.
    static std::optional<Made> makeEntry(const Values &values, const Files &files, const QString &imageDestination,
                                         const QStringList &referenceFolders, LegacyByteBudget *budget,
                                         const Keep &keep);

    // The extension of an image file made from a format name: the last
    // non-empty part after "/", or "img" when it is not a plain extension.
    static QString imageExtension(const QString &formatName);
    // Milliseconds since 1970 as strict decimal text; nothing when it is no
    // finite number. Times beyond the dates the history file holds are held
    // at its bound, so an imported entry always reads back.
    static std::optional<QDateTime> creationTime(const QByteArray &text);
};
