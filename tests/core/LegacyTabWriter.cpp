/*
 * Turns items into the bytes of a tab file and turns such bytes back into items. A file is an item
 * count followed by the items with their format counts, names and values; the layout decides how
 * names and values are stored. Writing and reading share one prefix table and one stream version,
 * so a change to the table affects both directions.
 */
#include "LegacyTabWriter.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringList>

namespace {

// The position is the hex digit stored in a name, and the first match wins, so a longer prefix
// stands before a shorter one that it begins with: application/x-copyq- before application/.
// Reordering would change the meaning of stored names.
const QStringList prefixes{
    QString(),
    QStringLiteral("application/x-copyq-window-title"),
    QStringLiteral("application/x-copyq-item-notes"),
    QStringLiteral("application/x-copyq-"),
    QStringLiteral("text/plain"),
    QStringLiteral("text/html"),
    QStringLiteral("text/uri-list"),
    QStringLiteral("image/"),
    QStringLiteral("text/"),
    QStringLiteral("application/"),
    QStringLiteral("audio/"),
    QStringLiteral("video/"),
};

bool shouldCompress(const QString &mime, const QByteArray &bytes)
{
    if (bytes.size() <= 256)
        return false;
    return !(mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg")
             || mime == QLatin1String("image/gif"));
}

// Cuts the 64 hex digits of the hash into four runs of 16: three nested folders and the file name.
// Equal bytes give an equal path.
QString valueFilePath(const QString &dataFolder, const QByteArray &bytes)
{
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString sub = sha.mid(0, 16) + QLatin1Char('/') + sha.mid(16, 16) + QLatin1Char('/') + sha.mid(32, 16);
    QDir(dataFolder).mkpath(sub);
    return QDir(dataFolder).absoluteFilePath(sub + QLatin1Char('/') + sha.mid(48) + QStringLiteral(".dat"));
}

} // namespace

QString LegacyTabWriter::compressMime(const QString &mime)
{
    // Index 0 is the empty prefix, which would match any name, so the search starts at 1:
    // image/png becomes 7png, and a name without a match gets 0.
    for (int i = 1; i < prefixes.size(); ++i) {
        if (mime.startsWith(prefixes.at(i)))
            return QString::number(i, 16) + mime.mid(prefixes.at(i).size());
    }
    return QLatin1Char('0') + mime;
}

QByteArray LegacyTabWriter::write(const QList<Item> &items, Layout layout, const QString &dataFolder)
{
    // Growing the buffer write by write is quadratic for large files.
    qsizetype estimate = 4;
    for (const Item &item : items) {
        estimate += 8;
        for (const auto &[mime, bytes] : item)
            estimate += 2 * mime.size() + bytes.size() + 32;
    }
    QByteArray out;
    out.reserve(estimate);
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_7);
    stream << qint32(items.size());
    for (const Item &item : items) {
        if (layout == Layout::noMarker) {
            stream << qint32(item.size());
            // qCompress gives a four-byte header even for no bytes, so an empty value is written
            // as it is.
            for (const auto &[mime, bytes] : item)
                stream << mime << (bytes.isEmpty() ? bytes : qCompress(bytes));
            continue;
        }
        stream << qint32(-2) << qint32(item.size());
        for (const auto &[mime, bytes] : item) {
            if (layout == Layout::separateFiles && bytes.size() > 1024) {
                const QString path = valueFilePath(dataFolder, bytes);
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(bytes);
                stream << compressMime(QStringLiteral("FILE:") + mime) << false << path.toUtf8();
            } else if (layout == Layout::compressed && shouldCompress(mime, bytes)) {
                stream << compressMime(mime) << true << qCompress(bytes);
            } else {
                stream << compressMime(mime) << false << bytes;
            }
        }
    }
    return out;
}

QList<LegacyTabWriter::Item> LegacyTabWriter::read(const QByteArray &data)
{
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_4_7);
    qint32 count = 0;
    stream >> count;
    QList<Item> items;
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        qint32 marker = 0, formats = 0;
        stream >> marker >> formats;
        if (marker != -2)
            return {};
        Item item;
        // If the data ends early, the name reads as empty, its digit fails to parse and the loop
        // returns, however large the format count is.
        for (qint32 f = 0; f < formats; ++f) {
            QString name;
            bool compressed = false;
            QByteArray bytes;
            stream >> name >> compressed >> bytes;
            bool ok = false;
            const int index = name.left(1).toInt(&ok, 16);
            if (!ok || index >= prefixes.size() || compressed)
                return {};
            item.append({prefixes.at(index) + name.mid(1), bytes});
        }
        items.append(item);
    }
    // A value cut short at the very end gets through the loops and is caught here.
    if (stream.status() != QDataStream::Ok)
        return {};
    return items;
}
