#pragma once

#include "QAEntry.h"
#include "QARecognition.h"

#include <QList>
#include <QString>
#include <optional>

// Finds the prepared answer for a question. Texts are compared in a
// normalised form: lower case, without white space, "?", "？" and "。", and
// in Unicode NFC so precomposed and decomposed characters compare equal.
class QARecognizer
{
public:
    // Scores of one entry against a text, best first; 0 means no candidate.
    enum Score { Question = 100, Alias = 90, Keyword = 70, Containment = 60, None = 0 };

    static QString normalize(const QString &text);
    // The best enabled entry: highest score, the earliest on a tie; nothing
    // when the text normalises to empty or no entry scores.
    static std::optional<QARecognition> recognize(const QString &text, const QList<QAEntry> &entries);
    // Score of one entry against an already normalised, non-empty text.
    static int score(const QString &normalizedText, const QAEntry &entry);
};
