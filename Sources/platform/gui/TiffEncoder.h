#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// Writes images as lossless, Deflate-compressed TIFF: little-endian, 8-bit RGB,
// or RGBA with straight alpha, horizontal differencing, strips compressed in
// parallel. Qt's TIFF plugin (libtiff) reads every pixel back as written.
class TiffEncoder
{
public:
    // None when the image has more than 8 bits per channel (it would not be
    // lossless), is null, or too large for a TIFF file's 32-bit offsets.
    static std::optional<QByteArray> encode(const QImage &image);
    // The pixel format the file keeps: what reading it back gives, converted
    // to that format, equals the source converted to it.
    static QImage::Format storedFormat(const QImage &image);
};
