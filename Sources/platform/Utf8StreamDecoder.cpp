#include "Utf8StreamDecoder.h"

namespace {

// Length of the sequence that a lead byte starts; 1 for bytes that cannot
// start one, so they are decoded (as U+FFFD) at once.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

} // namespace

QString Utf8StreamDecoder::decode(const QByteArray &bytes)
{
    m_pending.append(bytes);
    const qsizetype size = m_pending.size();
    qsizetype complete = size;
    // Only the last three bytes can belong to an unfinished character.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(m_pending.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        if (sequenceLength(byte) > back)
            complete = size - back;
        break;
    }
    const QString text = QString::fromUtf8(m_pending.constData(), complete);
    m_pending.remove(0, complete);
    return text;
}

QString Utf8StreamDecoder::finish()
{
    const QString text = QString::fromUtf8(m_pending);
    m_pending.clear();
    return text;
}
