#include "LegacyLoader.h"

#include "ImageFileWriter.h"
#include "LegacyDataReader.h"
#include "LegacyItemIndex.h"

#include <QThread>
#include <QThreadPool>

#include <vector>

namespace {

using Importer = LegacyCopyQImporter;

// What one run of items gave: the entries it kept (at most the selection's
// limit, since later ones cannot make the cut) and how many it made.
struct Run
{
    qsizetype first = 0;
    qsizetype last = 0;
    QList<Importer::Made> kept;
    qsizetype made = 0;
    qsizetype fresh = 0;
};

void makeRun(const QByteArray &data, const LegacyItemIndex &index, const QString &imageDestination,
             const QStringList &referenceFolders, LegacyByteBudget *budget,
             const Importer::Selection *selection, Run &run)
{
    const qsizetype limit = selection ? selection->limit : -1;
    const Importer::Keep keep = [&](ClipKind kind, const QString &text, const QString &imagePath) {
        ++run.made;
        if (selection && selection->isKnown && selection->isKnown(kind, text, imagePath))
            return false;
        ++run.fresh;
        return limit < 0 || run.kept.size() < limit;
    };
    run.kept.reserve(limit < 0 ? run.last - run.first : std::min(limit, run.last - run.first));
    LegacyDataReader reader(data);
    for (qsizetype i = run.first; i < run.last; ++i) {
        reader.seek(index.start(i));
        const std::optional<std::pair<Importer::Values, Importer::Files>> item =
            Importer::readItem(reader, budget, true);
        if (!item)
            continue; // cannot happen: the index checked the layout
        if (std::optional<Importer::Made> made =
                Importer::makeEntry(item->first, item->second, imageDestination, referenceFolders, budget, keep))
            run.kept.append(std::move(*made));
    }
}

// Runs of about equal size in bytes, a few per thread so that uneven items even out.
std::vector<Run> splitIntoRuns(const LegacyItemIndex &index, int threads)
{
    const qsizetype count = index.count();
    const qsizetype wanted = std::min<qsizetype>(count, qsizetype(threads) * 4);
    const qsizetype begin = index.start(0);
    const qsizetype bytes = index.start(count) - begin;
    std::vector<Run> runs;
    qsizetype first = 0;
    for (qsizetype r = 1; r <= wanted && first < count; ++r) {
        const qsizetype end = begin + bytes / wanted * r;
        qsizetype last = first + 1;
        while (last < count && (r == wanted || index.start(last) < end))
            ++last;
        runs.push_back({first, last, {}, 0, 0});
        first = last;
    }
    return runs;
}

int threadCount(int threads)
{
    return threads > 0 ? threads : QThread::idealThreadCount();
}

} // namespace

bool LegacyLoader::runsOnThreads(const LegacyItemIndex &index, const LegacyByteBudget &budget, int threads)
{
    return threadCount(threads) > 1 && index.count() >= minItemsForThreads && !index.hasReferences()
        && index.inflationBound() <= budget.remaining();
}

LegacyCopyQImporter::Result LegacyLoader::run(const QByteArray &data, const QString &imageDestination,
                                              const QStringList &referenceFolders, LegacyByteBudget &budget,
                                              const LegacyCopyQImporter::Selection *selection, int threads)
{
    const LegacyItemIndex index = LegacyItemIndex::scan(data);
    threads = threadCount(threads);
    std::vector<Run> runs;
    if (runsOnThreads(index, budget, threads)) {
        runs = splitIntoRuns(index, threads);
        // Each run gets a budget of its own: with room for every announced
        // size, no value is refused whatever order they come in.
        const qint64 room = budget.remaining();
        std::vector<LegacyByteBudget> budgets(runs.size(), LegacyByteBudget(room));
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        for (size_t r = 0; r < runs.size(); ++r) {
            pool.start([&, r] {
                makeRun(data, index, imageDestination, referenceFolders, &budgets[r], selection, runs[r]);
            });
        }
        pool.waitForDone();
        qint64 used = 0;
        for (const LegacyByteBudget &left : budgets)
            used += room - left.remaining();
        budget.take(used); // within room: the announced sizes all fit
    } else {
        runs.push_back({0, index.count(), {}, 0, 0});
        makeRun(data, index, imageDestination, referenceFolders, &budget, selection, runs.front());
    }

    LegacyCopyQImporter::Result result;
    const qsizetype limit = selection ? selection->limit : -1;
    ImageFileWriter writer;
    for (Run &run : runs) {
        result.madeCount += run.made;
        result.newCount += run.fresh;
        for (LegacyCopyQImporter::Made &made : run.kept) {
            if (limit >= 0 && result.items.size() >= limit)
                break;
            // A failed write still gives the entry.
            if (made.image)
                writer.write(imageDestination, *made.item.imagePath(), *made.image);
            result.items.append(std::move(made.item));
        }
        run.kept.clear();
    }
    writer.finish(); // the images may share the bytes of `data`
    if (index.error()) {
        result.error = index.error();
        result.items.clear();
    }
    return result;
}
