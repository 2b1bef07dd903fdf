#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

// A fixed set of texts, each tagged with a rank, that answers which of them
// occur inside a given text: the lowest rank among those found. One pass
// over the text per distinct pattern length with a rolling hash, whatever
// the number of patterns, so a long text against thousands of patterns stays
// cheap. Hash hits are compared in full: the answer is exact.
class ContainedPatterns
{
public:
    // Empty patterns are ignored; of equal patterns the lowest rank is kept.
    void add(const QString &pattern, int rank);
    // The lowest rank of a pattern found in `text`, or -1.
    int lowestRankIn(QStringView text) const;

private:
    struct Pattern
    {
        QString text;
        int rank;
    };
    struct Length
    {
        qsizetype length = 0;
        quint64 topPower = 1; // base^(length-1), to drop the leaving character
        std::vector<quint64> filter; // one bit per hash value modulo its size
        std::unordered_multimap<quint64, int> byHash; // hash -> index into m_patterns
    };

    static quint64 hashOf(QStringView text);
    Length &lengthFor(qsizetype length);

    std::vector<Pattern> m_patterns;
    QHash<QString, int> m_known; // pattern -> index into m_patterns
    std::vector<Length> m_lengths;
};
