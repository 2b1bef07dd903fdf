#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// Image conversions for captured clipboard images, which are kept as
// Deflate-compressed TIFF files. Reading TIFF needs Qt's image-formats plugin
// (qt6-image-formats-plugins).
namespace ImageCodec {

// Whether TIFF can be written at all.
bool canWriteTiff();
// Decodes image data of any format Qt reads; none when it does not decode
// or cannot be written as TIFF.
std::optional<QByteArray> tiffFromImageData(const QByteArray &data);
std::optional<QByteArray> tiffFromImage(const QImage &image);
// A null image when the file is missing or does not decode.
QImage imageFromFile(const QString &path);
// A null image when the data does not decode.
QImage imageFromData(const QByteArray &data);
// Whether the data starts as an image Qt reads (its header only: cheap).
bool looksDecodable(const QByteArray &data);

} // namespace ImageCodec
