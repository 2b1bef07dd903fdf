#include "PartlyShownText.h"

#include <algorithm>

PartlyShownText::PartlyShownText(const QString &text, qsizetype limit) : m_text(text)
{
    qsizetype end = std::clamp<qsizetype>(limit, 0, text.size());
    if (end > 0 && end < text.size()
        && ((text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) || crMeetsLfAt(end)))
        --end;
    m_shownEnd = end;
}

bool PartlyShownText::crMeetsLfAt(qsizetype i) const
{
    return i > 0 && i < m_text.size() && m_text.at(i - 1) == u'\r' && m_text.at(i) == u'\n';
}

bool PartlyShownText::isCrlfAt(qsizetype i) const
{
    return crMeetsLfAt(i) && !std::binary_search(m_apartAt.cbegin(), m_apartAt.cend(), i);
}

// Where a "\r" and a "\n" are kept as two breaks, the "\n"s that follow go
// before the "\r"s, where they pair with nothing. Only a text that such an
// edit touched is copied.
QString PartlyShownText::text() const
{
    if (m_apartAt.empty())
        return m_text;
    QString out = m_text;
    QChar *chars = out.data();
    for (const qsizetype at : m_apartAt) {
        // Read in `out`: CRs an earlier junction moved back join this run,
        // so no CR ends up before an LF.
        qsizetype crFrom = at - 1;
        while (crFrom > 0 && chars[crFrom - 1] == u'\r')
            --crFrom;
        qsizetype lfTo = at;
        while (lfTo < out.size() && chars[lfTo] == u'\n')
            ++lfTo;
        std::fill(chars + crFrom, chars + crFrom + (lfTo - at), QChar(u'\n'));
        std::fill(chars + crFrom + (lfTo - at), chars + lfTo, QChar(u'\r'));
    }
    return out;
}

PartlyShownText::Piece PartlyShownText::piece(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_shownEnd);
    to = std::clamp<qsizetype>(to, from, m_shownEnd);
    Piece out{m_text.mid(from, to - from), {}};
    for (auto it = std::upper_bound(m_apartAt.cbegin(), m_apartAt.cend(), from); it != m_apartAt.cend() && *it < to; ++it)
        out.apartAt.push_back(*it - from);
    return out;
}

void PartlyShownText::replace(qsizetype from, qsizetype length, const Piece &with)
{
    from = std::clamp<qsizetype>(from, 0, m_shownEnd);
    length = std::clamp<qsizetype>(length, 0, m_shownEnd - from);
    const qsizetype to = from + length;
    // What was kept apart inside the replaced part or at its edges is looked at anew.
    const auto first = std::lower_bound(m_apartAt.begin(), m_apartAt.end(), from);
    const auto last = std::upper_bound(first, m_apartAt.end(), to);
    const auto inside = std::upper_bound(first, last, from);
    const auto insideEnd = std::lower_bound(inside, last, to);
    if (QStringView(m_text).mid(from, length) == with.text
        && std::equal(inside, insideEnd, with.apartAt.cbegin(), with.apartAt.cend(),
                      [from](qsizetype at, qsizetype withAt) { return at - from == withAt; }))
        return; // a text of megabytes is not copied for nothing

    // Whether a "\r\n" line end stood where the replaced part met its neighbours.
    bool pairedBefore = isCrlfAt(from);
    bool pairedAfter = isCrlfAt(to);
    if (with.text.isEmpty()) // both edges become one
        pairedBefore = pairedAfter = pairedBefore && pairedAfter;

    const qsizetype shift = with.text.size() - length;
    for (auto it = last; it != m_apartAt.end(); ++it)
        *it += shift;
    const auto insertAt = m_apartAt.erase(first, last);

    m_text.replace(from, length, with.text);
    m_shownEnd += shift;
    std::vector<qsizetype> apart;
    if (!pairedBefore && crMeetsLfAt(from))
        apart.push_back(from);
    for (const qsizetype at : with.apartAt) {
        if (at > 0 && at < with.text.size() && crMeetsLfAt(from + at))
            apart.push_back(from + at);
    }
    const qsizetype end = from + with.text.size();
    if (end != from && !pairedAfter && crMeetsLfAt(end))
        apart.push_back(end);
    m_apartAt.insert(insertAt, apart.cbegin(), apart.cend());
}
