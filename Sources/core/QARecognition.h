#pragma once

#include "QAEntry.h"

// The result of recognising a question: the matched entry (a copy) and its
// score (100, 90, 70 or 60). Fixed at construction.
class QARecognition
{
public:
    QARecognition(const QAEntry &entry, int score) : m_entry(entry), m_score(score) {}
    const QAEntry &entry() const { return m_entry; }
    int score() const { return m_score; }

private:
    QAEntry m_entry;
    int m_score;
};
