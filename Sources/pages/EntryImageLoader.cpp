#include "EntryImageLoader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

namespace {

QSize fitInside(const QSize &size, const QSize &box)
{
    if (!size.isValid() || size.isEmpty() || !box.isValid() || box.isEmpty())
        return size;
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

EntryImageLoader::EntryImageLoader(ReadFile read, qint64 cacheBytes)
    : m_read(std::move(read)), m_images(qMax<qint64>(1, cacheBytes / 1024)), m_sizes(4096)
{
}

QString EntryImageLoader::fileStamp(const QString &path)
{
    // A stat only: it neither opens nor blocks on a FIFO.
    const QFileInfo info(path);
    if (!info.exists())
        return path + QStringLiteral("|missing");
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(info.size());
}

std::optional<QByteArray> EntryImageLoader::read(const QString &path)
{
    ++m_reads;
    if (path.isEmpty() || !m_read)
        return std::nullopt;
    return m_read(path);
}

std::optional<QSize> EntryImageLoader::imageSize(const QString &path)
{
    const QString key = fileStamp(path);
    if (const QSize *known = m_sizes.object(key))
        return known->isValid() ? std::optional<QSize>(*known) : std::nullopt;
    QSize size;
    if (const auto bytes = read(path)) {
        QBuffer buffer;
        buffer.setData(*bytes);
        QImageReader reader(&buffer);
        size = reader.size();
        if (!size.isValid()) {
            // Some formats tell their size only by decoding.
            buffer.seek(0);
            QImageReader decoder(&buffer);
            size = decoder.read().size();
        }
    }
    m_sizes.insert(key, new QSize(size));
    return size.isValid() ? std::optional<QSize>(size) : std::nullopt;
}

QImage EntryImageLoader::fitted(const QString &path, const QSize &box)
{
    const QString stamp = fileStamp(path);
    const QString key = stamp + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x')
        + QString::number(box.height());
    if (const Decoded *known = m_images.object(key))
        return known->image;

    Decoded decoded;
    if (const auto bytes = read(path)) {
        QBuffer buffer;
        buffer.setData(*bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        QSize size = reader.size();
        if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            size.transpose();
        if (size.isValid()) {
            const QSize target = fitInside(size, box);
            if (target != size)
                reader.setScaledSize(reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                                         ? target.transposed()
                                         : target);
        }
        QImage image = reader.read();
        if (!image.isNull()) {
            decoded.size = size.isValid() ? size : image.size();
            // Formats that cannot report their size before decoding come out whole.
            if (!size.isValid())
                image = image.scaled(fitInside(image.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            decoded.image = image;
        }
    }
    m_sizes.insert(stamp, new QSize(decoded.size));
    const QImage result = decoded.image;
    const qint64 bytes = decoded.image.sizeInBytes();
    m_images.insert(key, new Decoded(std::move(decoded)), int(qMax<qint64>(1, bytes / 1024)));
    return result;
}
