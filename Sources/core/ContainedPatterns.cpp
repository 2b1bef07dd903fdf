/*
 * Finds the lowest rank among stored texts that occur in a given text. add() files each new
 * pattern under its length, with a filter bit and a hash entry; lowestRankIn() slides a window of
 * each stored length over the text, asking the filter first, then the hash table, then comparing
 * characters. Ranks must be zero or more, as -1 means nothing was found.
 */
#include "ContainedPatterns.h"

#include <algorithm>

namespace {

constexpr quint64 base = 0x100000001B3ULL; // odd, so powers never vanish modulo 2^64
constexpr quint64 filterBits = 1 << 16;

// A clear bit proves that no pattern of this length has the hash; a set bit may come from another
// hash. Bit 130, for instance, is bit 2 of word 2.
bool inFilter(const std::vector<quint64> &filter, quint64 hash)
{
    const quint64 bit = (hash ^ (hash >> 29)) % filterBits;
    return filter[bit / 64] >> (bit % 64) & 1;
}

} // namespace

quint64 ContainedPatterns::hashOf(QStringView text)
{
    quint64 hash = 0;
    for (const QChar c : text)
        hash = hash * base + c.unicode();
    return hash;
}

ContainedPatterns::Length &ContainedPatterns::lengthFor(qsizetype length)
{
    for (Length &entry : m_lengths) {
        if (entry.length == length)
            return entry;
    }
    Length &entry = m_lengths.emplace_back();
    entry.length = length;
    for (qsizetype i = 1; i < length; ++i)
        entry.topPower *= base;
    entry.filter.assign(filterBits / 64, 0);
    return entry;
}

void ContainedPatterns::add(const QString &pattern, int rank)
{
    if (pattern.isEmpty())
        return;
    const auto known = m_known.constFind(pattern);
    if (known != m_known.cend()) {
        Pattern &existing = m_patterns[size_t(*known)];
        existing.rank = std::min(existing.rank, rank);
        return;
    }
    const int index = int(m_patterns.size());
    m_patterns.push_back({pattern, rank});
    m_known.insert(pattern, index);
    Length &length = lengthFor(pattern.size());
    const quint64 hash = hashOf(pattern);
    const quint64 bit = (hash ^ (hash >> 29)) % filterBits;
    length.filter[bit / 64] |= quint64(1) << (bit % 64);
    length.byHash.emplace(hash, index);
}

int ContainedPatterns::lowestRankIn(QStringView text) const
{
    int best = -1;
    for (const Length &length : m_lengths) {
        const qsizetype n = length.length;
        if (n > text.size())
            continue;
        quint64 hash = hashOf(text.first(n));
        for (qsizetype start = 0;; ++start) {
            if (inFilter(length.filter, hash)) {
                const auto [first, last] = length.byHash.equal_range(hash);
                for (auto it = first; it != last; ++it) {
                    const Pattern &pattern = m_patterns[size_t(it->second)];
                    if ((best < 0 || pattern.rank < best) && text.mid(start, n) == pattern.text)
                        best = pattern.rank;
                }
            }
            if (start + n >= text.size())
                break;
            // Unsigned wraparound keeps this exact modulo 2^64. For n = 2 in "abc", taking a*base
            // from a*base + b, then multiplying by base and adding c, gives b*base + c, the hash
            // of "bc".
            hash = (hash - text.at(start).unicode() * length.topPower) * base + text.at(start + n).unicode();
        }
    }
    return best;
}
