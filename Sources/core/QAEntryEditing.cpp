/*
 * Changes the given list in place and leaves storing it to the caller.
 */
#include "QAEntryEditing.h"

#include <algorithm>

void QAEntryEditing::save(QList<QAEntry> &entries, const QAEntry &entry)
{
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const QAEntry &e) { return e.id == entry.id; });
    // New entries go to the front, so a caller saving several must go from last to first to keep
    // their order.
    if (it != entries.end())
        *it = entry;
    else
        entries.prepend(entry);
}

void QAEntryEditing::remove(QList<QAEntry> &entries, const QAEntry &entry)
{
    entries.removeIf([&](const QAEntry &e) { return e.id == entry.id; });
}
