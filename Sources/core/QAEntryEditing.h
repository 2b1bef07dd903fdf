#pragma once

#include "QAEntry.h"

#include <QList>

// The Q&A editor's changes to the list; entries are matched by `id`.
class QAEntryEditing
{
public:
    // Replaces the first entry with the same id in place, or puts `entry` first.
    static void save(QList<QAEntry> &entries, const QAEntry &entry);
    // Removes every entry with the id of `entry` (none is fine).
    static void remove(QList<QAEntry> &entries, const QAEntry &entry);
};
