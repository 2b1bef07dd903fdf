#include "ImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace ImageCodec {

bool canWriteTiff()
{
    return QImageWriter::supportedImageFormats().contains("tiff");
}

std::optional<QByteArray> tiffFromImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> tiffFromImageData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    return tiffFromImage(QImage::fromData(data));
}

QImage imageFromFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

QImage imageFromData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

} // namespace ImageCodec
