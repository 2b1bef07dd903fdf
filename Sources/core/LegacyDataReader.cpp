/*
 * Decodes a byte array from front to back through one shared offset. Each read first checks that
 * enough bytes remain, then converts them and moves the offset; arrays and strings both start from
 * readLength, and the copying reads are built on the view reads. A failed read may already have
 * consumed its length field, so a caller that wants to go on has to seek first.
 */
#include "LegacyDataReader.h"

#include <QtEndian>

namespace {

// Qt's UTF-16 decoder lets lone surrogates through; such a string is no valid text here.
bool pairsSurrogates(const uchar *bytes, qsizetype units)
{
    // Set when the previous unit was a high surrogate, so this one must be low: D83D DE00 passes,
    // while D83D 0041 and a lone DE00 both stop at the comparison.
    bool expectLow = false;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (expectLow != low)
            return false;
        expectLow = high;
    }
    return !expectLow;
}

} // namespace

LegacyDataReader::LegacyDataReader(const QByteArray &data)
    : m_data(data)
{
}

std::optional<qint32> LegacyDataReader::readInt32()
{
    if (remaining() < 4)
        return std::nullopt;
    const qint32 value = qFromBigEndian<qint32>(m_data.constData() + m_offset);
    m_offset += 4;
    return value;
}

std::optional<bool> LegacyDataReader::readBool()
{
    if (remaining() < 1)
        return std::nullopt;
    return m_data.at(m_offset++) != 0;
}

std::optional<qint32> LegacyDataReader::readLength()
{
    const std::optional<qint32> length = readInt32();
    // remaining() no longer counts the four length bytes here: a length of 6 with 5 bytes left is
    // refused, 5 is accepted.
    if (!length || *length < -1 || *length > maxLength || *length > remaining())
        return std::nullopt;
    return length;
}

std::optional<QByteArrayView> LegacyDataReader::readByteArrayView()
{
    const std::optional<qint32> length = readLength();
    if (!length)
        return std::nullopt;
    if (*length <= 0)
        return QByteArrayView();
    const QByteArrayView bytes(m_data.constData() + m_offset, *length);
    m_offset += *length;
    return bytes;
}

std::optional<QByteArray> LegacyDataReader::readByteArray()
{
    const std::optional<QByteArrayView> bytes = readByteArrayView();
    if (!bytes)
        return std::nullopt;
    return bytes->toByteArray();
}

std::optional<QByteArrayView> LegacyDataReader::readQStringBytes()
{
    const std::optional<qint32> length = readLength();
    if (!length)
        return std::nullopt;
    if (*length <= 0)
        return QByteArrayView();
    const auto *bytes = reinterpret_cast<const uchar *>(m_data.constData() + m_offset);
    if (*length % 2 != 0 || !pairsSurrogates(bytes, *length / 2))
        return std::nullopt;
    m_offset += *length;
    return QByteArrayView(bytes, *length);
}

std::optional<QString> LegacyDataReader::readQString()
{
    const std::optional<QByteArrayView> bytes = readQStringBytes();
    if (!bytes)
        return std::nullopt;
    if (bytes->isEmpty())
        return QString();
    const qsizetype units = bytes->size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    const auto *in = reinterpret_cast<const uchar *>(bytes->data());
    // High byte first, whatever the host's byte order: 4E 2D becomes U+4E2D.
    for (qsizetype i = 0; i < units; ++i)
        out[i] = QChar(char16_t(in[2 * i] << 8 | in[2 * i + 1]));
    return text;
}
