/*
 * Decodes images with Qt's readers and encodes them as TIFF. Encoding tries TiffEncoder first and
 * turns to Qt's writer only when that gives nothing. The functions keep no state between calls,
 * and failure shows as a null image, nullopt or false.
 */
#include "ImageCodec.h"

#include "TiffEncoder.h"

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
    if (std::optional<QByteArray> compressed = TiffEncoder::encode(image))
        return compressed;
    // Deeper than 8 bits a channel, or too large for our writer: Qt's plugin
    // keeps it, uncompressed, rather than the image being lost.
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
    // Pixels come back as stored: a 400x300 photo marked for a quarter turn stays 400x300.
    reader.setAutoTransform(false);
    return reader.read();
}

QImage imageFromData(const QByteArray &data)
{
    QBuffer buffer;
    // QBuffer refuses new data while open, so this must precede open().
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

bool looksDecodable(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // False also when the format cannot tell its size without decoding; true does not prove that
    // the pixels decode.
    return reader.canRead() && reader.size().isValid();
}

} // namespace ImageCodec
