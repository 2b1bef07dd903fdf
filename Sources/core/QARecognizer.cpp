#include "QARecognizer.h"

namespace {

// An empty part is contained in nothing.
bool containsPart(const QString &text, const QString &part)
{
    return !part.isEmpty() && text.contains(part);
}

} // namespace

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
    return result.normalized(QString::NormalizationForm_C);
}

int QARecognizer::score(const QString &normalizedText, const QAEntry &entry)
{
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
    const QString normalizedText = normalize(text);
    if (normalizedText.isEmpty())
        return std::nullopt;

    const QAEntry *best = nullptr;
    int bestScore = None;
    for (const QAEntry &entry : entries) {
        if (!entry.enabled)
            continue;
        const int entryScore = score(normalizedText, entry);
        if (entryScore > bestScore) {
            best = &entry;
            bestScore = entryScore;
            if (bestScore == Question)
                break; // nothing later can beat an exact match
        }
    }
    if (!best)
        return std::nullopt;
    return QARecognition(*best, bestScore);
}
