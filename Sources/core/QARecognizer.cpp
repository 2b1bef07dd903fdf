/*
 * Answers questions from tables built once out of the enabled entries: hashes for a whole-text
 * match, pattern sets for keywords and questions inside the text, and one joined string for a text
 * inside a question. The tables hold indexes into m_entries, so the lowest index is the earliest
 * entry. recognize() tries the scores from the highest down and stops at the first hit, while
 * score() rates one entry straight from its fields.
 */
#include "QARecognizer.h"

#include <algorithm>

namespace {

// An empty part is contained in nothing.
bool containsPart(const QString &text, const QString &part)
{
    // contains() is true for an empty part, so without the test a keyword of only spaces would
    // match every text.
    return !part.isEmpty() && text.contains(part);
}

// Ends each question in the run; a text holding it is looked for entry by entry.
constexpr QChar separator = QChar(0xFFFF);

} // namespace

QARecognizer::QARecognizer(const QList<QAEntry> &entries) : m_entries(entries)
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const QAEntry &entry = m_entries.at(i);
        if (!entry.enabled)
            continue;
        const QString question = normalize(entry.question);
        // insert() overwrites, so min() keeps the first owner: with the same question in entries 2
        // and 5, the pass for 5 stores 2 again.
        m_questions.insert(question, std::min(i, m_questions.value(question, i)));
        for (const QString &alias : entry.aliases.split(u'|', Qt::SkipEmptyParts)) {
            // An alias such as "?" ends up under the empty key, which recognize() never looks up
            // because it returns on empty text first.
            const QString normalized = normalize(alias);
            m_aliases.insert(normalized, std::min(i, m_aliases.value(normalized, i)));
        }
        for (const QString &keyword : entry.keywords.split(u'|', Qt::SkipEmptyParts))
            m_keywords.add(normalize(keyword), i);
        m_questionsInText.add(question, i);
        // Questions "ab" and "cde" give starts 0 and 3 and a run of 7 characters, separators
        // included.
        if (!question.isEmpty()) {
            m_questionStarts.append(m_questionRun.size());
            m_questionEntries.append(i);
            m_questionRun += question;
            m_questionRun += separator;
        }
    }
}

std::optional<QARecognition> QARecognizer::recognize(const QString &text) const
{
    const QString normalizedText = normalize(text);
    if (normalizedText.isEmpty())
        return std::nullopt;
    // The best score wins, and within a score the earliest entry: look for
    // each score in turn, earliest first.
    if (const auto it = m_questions.constFind(normalizedText); it != m_questions.cend())
        return QARecognition(m_entries.at(*it), Question);
    if (const auto it = m_aliases.constFind(normalizedText); it != m_aliases.cend())
        return QARecognition(m_entries.at(*it), Alias);
    if (const int keyword = m_keywords.lowestRankIn(normalizedText); keyword >= 0)
        return QARecognition(m_entries.at(keyword), Keyword);

    int contained = m_questionsInText.lowestRankIn(normalizedText);
    // Such a text could match across the border of two questions, so each one is searched alone,
    // without its separator.
    if (normalizedText.contains(separator)) {
        for (qsizetype q = 0; q < m_questionEntries.size(); ++q) {
            const qsizetype start = m_questionStarts.at(q);
            const qsizetype end = q + 1 < m_questionStarts.size() ? m_questionStarts.at(q + 1) - 1 : m_questionRun.size() - 1;
            if (QStringView(m_questionRun).mid(start, end - start).contains(normalizedText)) {
                contained = contained < 0 ? m_questionEntries.at(q) : std::min(contained, m_questionEntries.at(q));
                break;
            }
        }
    } else if (const qsizetype at = m_questionRun.indexOf(normalizedText); at >= 0) {
        // The last start not beyond the hit owns it: with starts 0 and 3, a hit at 4 gives
        // upper_bound index 2, so q is 1.
        const qsizetype q = std::upper_bound(m_questionStarts.cbegin(), m_questionStarts.cend(), at)
            - m_questionStarts.cbegin() - 1;
        const int entry = m_questionEntries.at(q);
        // Both directions of containment score the same, so the earlier entry wins.
        contained = contained < 0 ? entry : std::min(contained, entry);
    }
    if (contained >= 0)
        return QARecognition(m_entries.at(contained), Containment);
    return std::nullopt;
}

QString QARecognizer::normalize(const QString &text)
{
    const QString lower = text.toLower();
    QString result;
    result.reserve(lower.size());
    for (const QChar c : lower) {
        if (c.isSpace() || c == u'?' || c == u'\uFF1F' || c == u'\u3002')
            continue;
        result.append(c);
    }
    // Composing comes last because dropping a space can bring a letter and a combining mark
    // together.
    return result.normalized(QString::NormalizationForm_C);
}

int QARecognizer::score(const QString &normalizedText, const QAEntry &entry)
{
    // entry.enabled is not looked at, so a disabled entry scores like any other.
    const QString question = normalize(entry.question);
    if (normalizedText == question)
        return Question;

    const QStringList aliases = entry.aliases.split(u'|', Qt::SkipEmptyParts);
    for (const QString &alias : aliases) {
        if (normalizedText == normalize(alias))
            return Alias;
    }

    const QStringList keywords = entry.keywords.split(u'|', Qt::SkipEmptyParts);
    for (const QString &keyword : keywords) {
        if (containsPart(normalizedText, normalize(keyword)))
            return Keyword;
    }

    if (containsPart(normalizedText, question) || containsPart(question, normalizedText))
        return Containment;
    return None;
}

std::optional<QARecognition> QARecognizer::recognize(const QString &text, const QList<QAEntry> &entries)
{
    return QARecognizer(entries).recognize(text);
}
