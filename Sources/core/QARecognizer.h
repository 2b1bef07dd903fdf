#pragma once

#include "ContainedPatterns.h"
#include "QAEntry.h"
#include "QARecognition.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Finds the prepared answer for a question. Texts are compared in a
// normalised form: lower case, without white space, "?", "？" and "。", and
// in Unicode NFC so precomposed and decomposed characters compare equal.
//
// An instance keeps the normalised forms of one list, so recognising a
// question only compares: build it again when the list changes.
class QARecognizer
{
public:
    // Scores of one entry against a text, best first; 0 means no candidate.
    enum Score { Question = 100, Alias = 90, Keyword = 70, Containment = 60, None = 0 };

    QARecognizer() = default;
    explicit QARecognizer(const QList<QAEntry> &entries);

    // The best enabled entry: highest score, the earliest on a tie; nothing
    // when the text normalises to empty or no entry scores.
    std::optional<QARecognition> recognize(const QString &text) const;

    static QString normalize(const QString &text);
    // The same for a list used once.
    static std::optional<QARecognition> recognize(const QString &text, const QList<QAEntry> &entries);
    // Score of one entry against an already normalised, non-empty text.
    static int score(const QString &normalizedText, const QAEntry &entry);

private:
    QList<QAEntry> m_entries;
    // Normalised text -> the earliest enabled entry (index into m_entries).
    QHash<QString, int> m_questions;
    QHash<QString, int> m_aliases;
    ContainedPatterns m_keywords;          // found inside the text
    ContainedPatterns m_questionsInText;   // questions found inside the text
    // Every enabled entry's normalised question, each followed by a
    // separator, in list order: the first place the text occurs in it names
    // the earliest question that contains the text.
    QString m_questionRun;
    QList<qsizetype> m_questionStarts; // where each question of the run begins
    QList<int> m_questionEntries;      // and its entry
};
