#pragma once

#include "QAEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The Q&A list as comma-separated text: a header line, then one line of
// seven quoted fields per entry (question, answer, aliases, keywords,
// category, note, "是"/"否" for enabled), lines joined by "\n" with no break
// after the last. The id is not written.
class QACsvCodec
{
public:
    static QString header();

    // A double quote, the value with every double quote doubled, a double quote.
    static QString field(const QString &value);
    // One entry line, without line break.
    static QString row(const QAEntry &entry);
    // The whole file in UTF-8 without byte-order mark; no entries gives the template.
    static QByteArray encode(const QList<QAEntry> &entries);

    // Reads a file written by `encode` or by hand. Any line break ends a line
    // and empty lines are skipped; the first line is the header whatever it
    // holds. Fields are split at commas; a field that is properly quoted may
    // hold commas, doubled quotes and, unless that looks like a stray quote
    // swallowing lines (see the reader), line breaks; other fields lose every
    // quote at their two ends. Lines with fewer than two fields are skipped,
    // missing columns are empty, and only "否" disables an entry. Every
    // entry gets a fresh id; nothing is trimmed. With a `limit` of 0 or
    // more, reading stops after limit + 1 entries.
    static QList<QAEntry> decode(const QString &text, qsizetype limit = -1);
};
