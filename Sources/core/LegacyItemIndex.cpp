#include "LegacyItemIndex.h"

#include "LegacyCopyQImporter.h"
#include "LegacyDataReader.h"

#include <QtEndian>

namespace {

// Whether a stored name (UTF-16BE) expands to one starting with "FILE:";
// only its first five expanded characters are made.
bool namesReference(QByteArrayView name)
{
    static constexpr char16_t reference[] = u"FILE:";
    constexpr qsizetype wanted = 5;
    const auto *bytes = reinterpret_cast<const uchar *>(name.data());
    const qsizetype units = name.size() / 2;
    const auto unit = [&](qsizetype i) { return char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
    if (units == 0)
        return false;

    char16_t head[wanted];
    qsizetype made = 0;
    qsizetype next = 0; // the next unit of the name to copy
    const int digit = LegacyCopyQImporter::prefixIndex(unit(0));
    if (digit >= 0) { // an index digit: its prefix replaces it
        const QString &prefix = LegacyCopyQImporter::mimePrefixes().at(digit);
        next = 1;
        for (qsizetype i = 0; i < prefix.size() && made < wanted; ++i)
            head[made++] = prefix.at(i).unicode();
    }
    while (made < wanted && next < units)
        head[made++] = unit(next++);
    return made == wanted && std::equal(head, head + wanted, reference);
}

qint64 announcedSize(QByteArrayView value)
{
    if (value.size() < 5)
        return 0;
    const qint32 size = qFromBigEndian<qint32>(value.data());
    return size > 0 && size <= LegacyCopyQImporter::maxDecompressedSize ? size : 0;
}

} // namespace

LegacyItemIndex LegacyItemIndex::scan(const QByteArray &data)
{
    LegacyItemIndex index;
    LegacyDataReader reader(data);
    const std::optional<qint32> count = reader.readInt32();
    index.m_starts.append(reader.offset());
    if (!count || *count < 0 || *count > LegacyCopyQImporter::maxItemCount) {
        index.m_error = LegacyImportError::reader(LegacyImportError::notRecognised);
        return index;
    }
    index.m_starts.reserve(std::min<qsizetype>(*count, data.size() / 8) + 1);
    // The pass reads a few bytes every few hundred: without asking for the
    // memory ahead, it would wait for each of them in turn.
    constexpr qsizetype prefetchDistance = 16 * 1024;
    qsizetype prefetched = 0;
    for (qint32 i = 0; i < *count; ++i) {
        for (const qsizetype ahead = std::min(reader.offset() + prefetchDistance, data.size()); prefetched < ahead;
             prefetched += 64)
            __builtin_prefetch(data.constData() + prefetched);
        const std::optional<qint32> marker = reader.readInt32();
        if (!marker)
            break; // the file ends early: keep what was read
        if (*marker != -2) {
            index.m_error = LegacyImportError::reader(LegacyImportError::incompatible);
            break;
        }
        const std::optional<qint32> formatCount = reader.readInt32();
        if (!formatCount || *formatCount < 0 || *formatCount > LegacyCopyQImporter::maxFormatCount)
            break;
        for (qint32 f = 0; f < *formatCount && !index.m_error; ++f) {
            const std::optional<QByteArrayView> name = reader.readQStringBytes();
            const std::optional<bool> compressed = name ? reader.readBool() : std::nullopt;
            const std::optional<QByteArrayView> value = compressed ? reader.readByteArrayView() : std::nullopt;
            if (!value) {
                index.m_error = LegacyImportError::reader(LegacyImportError::incomplete);
                break;
            }
            if (*compressed)
                index.m_inflationBound += announcedSize(*value);
            if (!index.m_hasReferences && namesReference(*name))
                index.m_hasReferences = true;
        }
        if (index.m_error)
            break;
        index.m_starts.append(reader.offset()); // the item's end, the next one's start
    }
    return index;
}
