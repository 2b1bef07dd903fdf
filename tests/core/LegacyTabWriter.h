#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writes tab files in CopyQ's item format with Qt's own QDataStream and
// qCompress, in the layouts CopyQ used over the years, and reads back the
// uncompressed current layout. Test and benchmark support only.
class LegacyTabWriter
{
public:
    // One item: full format name -> bytes, in the order written.
    using Item = QList<QPair<QString, QByteArray>>;

    enum class Layout {
        current,       // marker -2, every value inline and uncompressed (since 2018)
        compressed,    // marker -2, values over 256 bytes qCompress-ed, except PNG/JPEG/GIF (2013-2018)
        separateFiles, // marker -2, values over 1 KiB in files named by their hash (since 8.0)
        noMarker,      // no marker: a format count, then name and qCompress-ed bytes (before 2013)
    };

    // The stored name: a hex digit naming a prefix, then the rest.
    static QString compressMime(const QString &mime);
    // `dataFolder`: where separateFiles puts the value files.
    static QByteArray write(const QList<Item> &items, Layout layout, const QString &dataFolder = QString());
    // Items of a file in the current layout; empty on anything else.
    static QList<Item> read(const QByteArray &data);
};
