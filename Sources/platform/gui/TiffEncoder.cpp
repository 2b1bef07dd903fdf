#include "TiffEncoder.h"

#include <QColorSpace>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

// Large enough for Deflate to find its matches, small enough that a
// screenshot gives every core a few strips.
constexpr qsizetype stripBytes = 128 * 1024;

enum FieldType : quint16 { shortType = 3, longType = 4, rationalType = 5, undefinedType = 7 };

struct Field
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value; // the value itself when it fits in four bytes, else where it is
};

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

bool isDeepColour(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_Grayscale16:
        return true;
    default:
        return QImage::toPixelFormat(format).bitsPerPixel() > 32;
    }
}

// Formats whose rows are turned into stored samples on the fly; others are
// converted first.
bool readsDirectly(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_RGB888
        || format == QImage::Format_RGBA8888;
}

// One row as stored: RGB or RGBA bytes, each sample minus the same sample of
// the pixel before (TIFF predictor 2).
void storedRow(const QImage &image, int y, int samples, uchar *out)
{
    const int width = image.width();
    const qsizetype rowBytes = qsizetype(width) * samples;
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            uchar *pixel = out + qsizetype(x) * samples;
            pixel[0] = uchar(qRed(in[x]));
            pixel[1] = uchar(qGreen(in[x]));
            pixel[2] = uchar(qBlue(in[x]));
            if (samples == 4)
                pixel[3] = uchar(qAlpha(in[x]));
        }
    } else {
        std::copy_n(image.constScanLine(y), rowBytes, out);
    }
    for (qsizetype i = rowBytes - 1; i >= samples; --i)
        out[i] = uchar(out[i] - out[i - samples]);
}

struct Strip
{
    int firstRow;
    int rows;
    qsizetype at;       // where its room in the output starts
    qsizetype capacity; // room for the worst case
    qsizetype size = -1;
    quint32 offset = 0; // in the finished file
};

// Deflates the strip's rows, differenced, into out; the compressed size, or
// none when it does not fit in capacity.
std::optional<qsizetype> deflateRows(const QImage &image, const Strip &strip, int samples, int level, int strategy,
                                     uchar *out, qsizetype capacity)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, MAX_WBITS, 8, strategy) != Z_OK)
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(image.width()) * samples;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    z.next_out = out;
    z.avail_out = uInt(capacity);
    int result = Z_OK;
    for (int r = 0; r < strip.rows && result == Z_OK; ++r) {
        storedRow(image, strip.firstRow + r, samples, row.data());
        z.next_in = row.data();
        z.avail_in = uInt(rowBytes);
        result = deflate(&z, r + 1 == strip.rows ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_OK && z.avail_in > 0)
            result = Z_BUF_ERROR; // out of room
    }
    const qsizetype size = qsizetype(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return size;
}

// Noisy strips (photos, dithering) gain nothing from a string search and are
// the slowest to search, so run-length coding goes first; only strips it
// already shrinks well (text, flat areas) get the full search.
void compress(const QImage &image, Strip &strip, int samples, uchar *out)
{
    const std::optional<qsizetype> quick =
        deflateRows(image, strip, samples, Z_DEFAULT_COMPRESSION, Z_RLE, out, strip.capacity);
    if (!quick)
        return;
    strip.size = *quick;
    const qsizetype rawSize = qsizetype(image.width()) * samples * strip.rows;
    if (*quick > rawSize / 4)
        return;
    std::vector<uchar> smaller(static_cast<size_t>(*quick));
    if (const std::optional<qsizetype> thorough =
            deflateRows(image, strip, samples, 6, Z_DEFAULT_STRATEGY, smaller.data(), *quick - 1)) {
        std::copy_n(smaller.data(), *thorough, out);
        strip.size = *thorough;
    }
}

qsizetype tailSize(int samples, size_t stripCount, const QByteArray &icc)
{
    const qsizetype values = samples * 2 + (stripCount > 1 ? qsizetype(stripCount) * 8 : 0) + 16 + icc.size();
    const qsizetype padding = 8;
    return values + padding + 2 + 16 * 12 + 4;
}

// The header, the values too long for their field, and the directory, around
// strips already in place.
void appendTail(QByteArray &out, const QImage &image, int samples, int rowsPerStrip, const std::vector<Strip> &strips,
                const QByteArray &icc)
{
    const auto here = [&] {
        if (out.size() % 2)
            out.append('\0'); // values and the directory start on a word boundary
        return quint32(out.size());
    };
    const quint32 bitsAt = here();
    for (int i = 0; i < samples; ++i)
        put16(out, 8);
    const auto stripCount = quint32(strips.size());
    quint32 offsetsValue = strips.front().offset;
    auto countsValue = quint32(strips.front().size);
    if (stripCount > 1) {
        offsetsValue = here();
        for (const Strip &strip : strips)
            put32(out, strip.offset);
        countsValue = here();
        for (const Strip &strip : strips)
            put32(out, quint32(strip.size));
    }
    // Dots per centimetre as exact fractions, the way Qt's reader turns them back into dots per metre.
    const quint32 xResolutionAt = here();
    put32(out, quint32(std::max(image.dotsPerMeterX(), 1)));
    put32(out, 100);
    const quint32 yResolutionAt = here();
    put32(out, quint32(std::max(image.dotsPerMeterY(), 1)));
    put32(out, 100);
    const quint32 iccAt = here();
    out.append(icc);

    std::vector<Field> fields = {
        {256, longType, 1, quint32(image.width())},
        {257, longType, 1, quint32(image.height())},
        {258, shortType, quint32(samples), bitsAt},
        {259, shortType, 1, 8}, // Deflate
        {262, shortType, 1, 2}, // RGB
        {273, longType, stripCount, offsetsValue},
        {277, shortType, 1, quint32(samples)},
        {278, longType, 1, quint32(rowsPerStrip)},
        {279, longType, stripCount, countsValue},
        {282, rationalType, 1, xResolutionAt},
        {283, rationalType, 1, yResolutionAt},
        {284, shortType, 1, 1}, // samples of a pixel together
        {296, shortType, 1, 3}, // centimetre
        {317, shortType, 1, 2}, // horizontal differencing
    };
    // Straight alpha, marked "unspecified": libtiff premultiplies samples marked
    // unassociated (losing the colour of faint pixels), while these come back
    // as written and Qt's reader takes them as straight alpha.
    if (samples == 4)
        fields.push_back({338, shortType, 1, 0});
    if (icc.size() > 4) // a profile is never that short
        fields.push_back({34675, undefinedType, quint32(icc.size()), iccAt});

    const quint32 directoryAt = here();
    put16(out, quint16(fields.size()));
    for (const Field &field : fields) {
        put16(out, field.tag);
        put16(out, field.type);
        put32(out, field.count);
        if (field.type == shortType && field.count == 1) {
            put16(out, quint16(field.value)); // a short sits in the first two bytes
            put16(out, 0);
        } else {
            put32(out, field.value);
        }
    }
    put32(out, 0); // no further image
    const char header[] = {'I', 'I', 42, 0};
    std::copy_n(header, 4, out.data());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((directoryAt >> (8 * i)) & 0xff);
}

} // namespace

QImage::Format TiffEncoder::storedFormat(const QImage &image)
{
    return image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
}

std::optional<QByteArray> TiffEncoder::encode(const QImage &source)
{
    if (source.isNull() || isDeepColour(source.format()))
        return std::nullopt;
    const QImage::Format stored = storedFormat(source);
    const QImage image = readsDirectly(source.format()) ? source : source.convertToFormat(stored);
    const int samples = stored == QImage::Format_RGBA8888 ? 4 : 3;
    const int height = image.height();
    const qsizetype rowBytes = qsizetype(image.width()) * samples;
    const int rowsPerStrip = int(std::clamp<qsizetype>(stripBytes / rowBytes, 1, height));

    // The file: header, strips, then the values too long for their field and
    // the directory. Each strip is compressed into room left for it in the
    // file's own buffer and moved up after (large blocks made and freed on
    // the pool's threads would stay with those threads).
    std::vector<Strip> strips;
    strips.reserve(size_t((height + rowsPerStrip - 1) / rowsPerStrip));
    qsizetype room = 8;
    for (int row = 0; row < height; row += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - row);
        const uLong bound = compressBound(uLong(rowBytes * rows));
        if (bound >= std::numeric_limits<uInt>::max())
            return std::nullopt;
        strips.push_back({row, rows, room, qsizetype(bound)});
        room += qsizetype(bound);
    }
    const QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    const qsizetype tail = tailSize(samples, strips.size(), icc);
    QByteArray out(room + tail, Qt::Uninitialized);
    auto *data = reinterpret_cast<uchar *>(out.data());
    // The calling thread takes strips too, so a busy pool only slows this down.
    QtConcurrent::blockingMap(strips, [&](Strip &strip) { compress(image, strip, samples, data + strip.at); });

    qsizetype end = 8;
    for (Strip &strip : strips) {
        if (strip.size < 0 || end + strip.size + tail > qsizetype(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        std::memmove(data + end, data + strip.at, size_t(strip.size));
        strip.offset = quint32(end);
        end += strip.size;
    }
    out.resize(end); // keeps the room the tail needs
    appendTail(out, image, samples, rowsPerStrip, strips, icc);
    return out;
}
