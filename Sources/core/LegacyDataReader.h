#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>

// A forward-only cursor over a legacy history file in Qt's data-stream
// encoding: big-endian 32-bit integers, one-byte Booleans, length-prefixed
// byte arrays and UTF-16BE strings. Every read gives nothing when the bytes
// are missing or malformed; lengths are checked against what remains before
// anything is copied, so a length field never decides an allocation.
class LegacyDataReader
{
public:
    static constexpr qint32 maxLength = 100000000;

    explicit LegacyDataReader(const QByteArray &data);

    std::optional<qint32> readInt32();
    std::optional<bool> readBool();
    std::optional<QByteArray> readByteArray();
    std::optional<QString> readQString();
    // The same checks without copying: views into the data of the next
    // array, and of the next string's UTF-16BE bytes.
    std::optional<QByteArrayView> readByteArrayView();
    std::optional<QByteArrayView> readQStringBytes();

    qsizetype offset() const { return m_offset; }
    void seek(qsizetype offset) { m_offset = std::clamp<qsizetype>(offset, 0, m_data.size()); }
    qsizetype remaining() const { return m_data.size() - m_offset; }

private:
    // The validated length of the next array or string: -1 (empty) or 0..maxLength within what remains.
    std::optional<qint32> readLength();

    QByteArray m_data;
    qsizetype m_offset = 0;
};
