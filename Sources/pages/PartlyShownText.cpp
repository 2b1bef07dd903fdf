#include "PartlyShownText.h"

#include <algorithm>

PartlyShownText::PartlyShownText(const QString &text, qsizetype limit) : m_text(text)
{
    qsizetype end = std::clamp<qsizetype>(limit, 0, text.size());
    if (end > 0 && end < text.size()
        && ((text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) || isCrlfAt(end)))
        --end;
    m_shownEnd = end;
}

bool PartlyShownText::isCrlfAt(qsizetype i) const
{
    return i > 0 && i < m_text.size() && m_text.at(i - 1) == u'\r' && m_text.at(i) == u'\n';
}

void PartlyShownText::replace(qsizetype from, qsizetype length, const QString &with)
{
    from = std::clamp<qsizetype>(from, 0, m_shownEnd);
    length = std::clamp<qsizetype>(length, 0, m_shownEnd - from);
    if (QStringView(m_text).mid(from, length) == with)
        return; // a text of megabytes is not copied for nothing
    // Where the replaced part met its neighbours, and whether a "\r\n" stood there.
    const bool pairedBefore = isCrlfAt(from);
    const bool pairedAfter = isCrlfAt(from + length);
    m_text.replace(from, length, with);
    m_shownEnd += with.size() - length;
    if (!pairedBefore)
        keepBreaksApart(from);
    if (!pairedAfter)
        keepBreaksApart(from + with.size());
}

// A "\r" and a "\n" that an edit brought together would read as one break:
// the "\n"s that follow go before the "\r"s instead, where they pair with nothing.
void PartlyShownText::keepBreaksApart(qsizetype at)
{
    if (!isCrlfAt(at))
        return;
    qsizetype crFrom = at - 1;
    while (crFrom > 0 && m_text.at(crFrom - 1) == u'\r')
        --crFrom;
    qsizetype lfTo = at;
    while (lfTo < m_text.size() && m_text.at(lfTo) == u'\n')
        ++lfTo;
    const qsizetype lfs = lfTo - at;
    m_text.replace(crFrom, lfTo - crFrom, QString(lfs, u'\n') + QString(at - crFrom, u'\r'));
}
