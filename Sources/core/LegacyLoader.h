#pragma once

#include "LegacyCopyQImporter.h"

class LegacyItemIndex;

// Makes the entries of a legacy history file. The file's layout is checked
// first in one quick pass; a large file's items are then made on several
// threads, each taking a run of them, when nothing one item does can change
// another: no "FILE:" references and all announced inflation within the
// byte budget. Otherwise one thread goes through them in file order. Both
// give the same entries, counts and error. Only kept entries are finished,
// and only their image files written (those before an error too).
class LegacyLoader
{
public:
    LegacyLoader() = delete;

    // Smaller files are not worth starting threads for.
    static constexpr qsizetype minItemsForThreads = 2000;

    // Whether run() makes the items of `index` on several threads.
    static bool runsOnThreads(const LegacyItemIndex &index, const LegacyByteBudget &budget, int threads);

    static LegacyCopyQImporter::Result run(const QByteArray &data, const QString &imageDestination,
                                           const QStringList &referenceFolders, LegacyByteBudget &budget,
                                           const LegacyCopyQImporter::Selection *selection, int threads);
};
