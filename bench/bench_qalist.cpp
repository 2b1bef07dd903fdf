// The Q&A page's list with 10,000 entries (offscreen): the first screen,
// the whole list laid out, and the updates an edit, a new entry and a
// deletion cause. Prints its figures.
#include "QAEntryListModel.h"
#include "QAEntryListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QList<QAEntry> makeEntries(int count)
{
    QList<QAEntry> entries;
    entries.reserve(count);
    // The remainder of i by 3 picks the question's length: entries 0, 3, 6 and so on get the
    // longer ending, the others just a question mark, so row heights vary through the list.
    for (int i = 0; i < count; ++i) {
        // Questions of one or two lines, answers that need cutting at two lines.
        const QString question = QStringLiteral("第%1个问题：订单发货以后怎么修改收货地址%2").arg(i).arg(i % 3 ? "？" : "，还能不能改成自提？");
        const QString answer = QStringLiteral("在订单详情页点击“修改地址”，填写新的地址后提交；已经出库的订单请联系客服处理。编号 %1").arg(i);
        entries.append(QAEntry(question, answer));
    }
    return entries;
}

// Times `work` alone: `prepare` runs before the clock starts, so building a view or restoring a
// baseline stays out of the figures. `runs` must be at least 1, and an odd number gives a true
// median: with 9 runs, index 4 of the sorted times.
void report(const char *label, int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-52s median %8.2f ms   min %8.2f ms   max %8.2f ms\n", label, ms[ms.size() / 2], ms.front(),
                ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first; a
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = 10000;
    const QList<QAEntry> entries = makeEntries(count);
    std::printf("Q&A list, %d entries, 326 x 400 logical pixels\n", count);

    // Declared after `app`, so the last view is destroyed before it; a widget must not outlive the
    // QApplication.
    std::unique_ptr<QAEntryListView> view;
    const auto fresh = [&] {
        view = std::make_unique<QAEntryListView>();
        view->resize(326, 400);
        view->show();
        QCoreApplication::processEvents();
    };
    report("fill and draw the first screen", 5, fresh, [&] {
        view->setEntries(entries);
        view->grab();
    });
    // Rows are laid out in batches between events: run the loop until the
    // list's height stops growing.
    const auto settle = [&] {
        // A scroll maximum is not negative here, so -1 makes the first pass count as a change.
        // After that, 20 equal readings in a row end the loop and any growth restarts the count.
        // Those idle passes are part of the timed work.
        int last = -1;
        for (int still = 0; still < 20;) {
            QCoreApplication::processEvents();
            const int now = view->verticalScrollBar()->maximum();
            still = now == last ? still + 1 : 0;
            last = now;
        }
    };
    report("fill and lay out every row", 5, fresh, [&] {
        view->setEntries(entries);
        settle();
        view->scrollToBottom();
        view->grab();
    });

    QList<QAEntry> edited = entries;
    report("one entry edited in place", 9, [&] {
        fresh();
        view->setEntries(entries);
        settle();
        // The suffix piles up over the nine runs, but each new view starts from `entries`, so the
        // timed update differs in row 5000 alone.
        edited[count / 2].answer += QStringLiteral("（已更新）");
    }, [&] {
        view->setEntries(edited);
        settle();
    });
    report("a new entry at the front", 9, [&] {
        fresh();
        view->setEntries(entries);
        settle();
    }, [&] {
        // The copy shares its data until the prepend detaches it, so duplicating the list is timed
        // too.
        QList<QAEntry> more = entries;
        more.prepend(QAEntry(QStringLiteral("新问题"), QStringLiteral("新答案")));
        view->setEntries(more);
        settle();
    });
    report("one entry deleted from the middle", 9, [&] {
        fresh();
        view->setEntries(entries);
        settle();
    }, [&] {
        QList<QAEntry> fewer = entries;
        fewer.removeAt(count / 2);
        view->setEntries(fewer);
        settle();
    });
    return 0;
}
