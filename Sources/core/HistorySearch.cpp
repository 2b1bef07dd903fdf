#include "HistorySearch.h"

#include <bitset>

namespace HistorySearch {

namespace {

// Characters whose search form is themselves (for A-Z, their lower case)
// and that never compose with a neighbour or move in the composed form:
// ASCII, the CJK ideographs and the common Chinese punctuation.
class PlainCharacters
{
public:
    PlainCharacters()
    {
        for (char16_t c = 0; c < 0x80; ++c)
            m_bits.set(c);
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)
            m_bits.set(c);
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            m_bits.set(c);
        for (const char16_t c : {u'\u3000', u'\u3001', u'\u3002', u'\u300A', u'\u300B', u'\u3010', u'\u3011',
                                 u'\u201C', u'\u201D', u'\u2018', u'\u2019', u'\u2014', u'\u2026', u'\uFF01',
                                 u'\uFF08', u'\uFF09', u'\uFF0C', u'\uFF1A', u'\uFF1B', u'\uFF1F'})
            m_bits.set(c);
    }
    bool all(QStringView text) const
    {
        char16_t any = 0;
        for (const QChar c : text)
            any |= c.unicode();
        if (any < 0x80)
            return true;
        for (const QChar c : text) {
            if (!m_bits[c.unicode()])
                return false;
        }
        return true;
    }

private:
    std::bitset<0x10000> m_bits;
};

char16_t lowered(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the lowered `text` contains `query`: each place where its first
// character stands, in either case, found by the library's vectorised
// search, is checked for the rest.
bool containsLowered(QStringView text, QStringView query)
{
    if (query.isEmpty())
        return true;
    const QChar lower = query.front();
    const char16_t l = lower.unicode();
    const QChar upper = l >= u'a' && l <= u'z' ? QChar(char16_t(l - (u'a' - u'A'))) : lower;
    const QStringView rest = query.mid(1);
    const qsizetype last = text.size() - query.size();
    // The next place of each form, found once and kept until passed.
    qsizetype nextLower = text.indexOf(lower);
    qsizetype nextUpper = upper == lower ? -1 : text.indexOf(upper);
    while (true) {
        qsizetype at;
        if (nextLower < 0 && nextUpper < 0)
            return false;
        if (nextUpper < 0 || (nextLower >= 0 && nextLower < nextUpper)) {
            at = nextLower;
            nextLower = text.indexOf(lower, at + 1);
        } else {
            at = nextUpper;
            nextUpper = text.indexOf(upper, at + 1);
        }
        if (at > last)
            return false;
        qsizetype k = 0;
        while (k < rest.size() && lowered(text[at + 1 + k].unicode()) == rest[k].unicode())
            ++k;
        if (k == rest.size())
            return true;
    }
}

} // namespace

QString searchForm(const QString &text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

bool matches(const QString &field, const QString &query)
{
    static const PlainCharacters plain;
    if (plain.all(field))
        return containsLowered(field, query);
    return searchForm(field).contains(query);
}

} // namespace HistorySearch
