// Q&A recognition of one question against a list of 10,000 entries prepared
// once (as the store keeps it), plus preparing the list and the import path
// (CSV decode and merge) at the same size. Prints its figures.
#include "QACsvCodec.h"
#include "QAImport.h"
#include "QARecognizer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QStringList words = {
    QStringLiteral("退款"), QStringLiteral("发货"), QStringLiteral("订单"), QStringLiteral("发票"),
    QStringLiteral("会员"), QStringLiteral("优惠券"), QStringLiteral("地址"), QStringLiteral("售后"),
    QStringLiteral("物流"), QStringLiteral("密码"), QStringLiteral("账号"), QStringLiteral("积分"),
    QStringLiteral("Refund"), QStringLiteral("Shipping"), QStringLiteral("Invoice"), QStringLiteral("Order"),
};

// Draws each word independently, so a phrase can repeat a word. bounded() excludes its upper
// limit, which keeps the index within the list.
QString phrase(QRandomGenerator &random, int wordCount)
{
    QStringList parts;
    for (int i = 0; i < wordCount; ++i)
        parts.append(words.at(random.bounded(int(words.size()))));
    return parts.join(u' ');
}

// The fixed seed yields the same list in every run, so figures from two runs compare like with
// like. The questions differ by their number i even when the random words coincide.
QList<QAEntry> makeEntries(int count)
{
    QRandomGenerator random(42);
    QList<QAEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Unique questions that share vocabulary, as a real list does.
        const QString question = QStringLiteral("第%1个问题：怎么处理%2？").arg(i).arg(phrase(random, 3));
        // Both uses of %1 take the number, then %2 takes the phrase. Entry 5001 gets 问法5001甲, the
        // alias that main() looks up.
        const QString aliases = QStringLiteral("问法%1甲|问法%1乙|%2").arg(i).arg(phrase(random, 2));
        const QString keywords = QStringLiteral("关键%1|编号%1").arg(i);
        // Entries 0, 10, 20 and so on get false here. 9999 % 10 is 9, so the last entry stays
        // enabled, as do 5001 and 7777, which main() also searches for.
        entries.append(QAEntry(question, QStringLiteral("答案 %1").arg(i), aliases, keywords,
                               QStringLiteral("分类"), QString(), i % 10 != 0));
    }
    return entries;
}

// Times each run separately and prints the spread. The median is the element at size / 2 after
// sorting: index 2 of 5 runs, index 10 of 21. Odd counts give a true middle value, and runs must
// be at least 1.
template<typename F>
void report(const char *label, int runs, F &&work)
{
    std::vector<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-58s median %8.3f ms   min %8.3f ms   max %8.3f ms\n", label, ms[ms.size() / 2], ms.front(),
                ms.back());
}

} // namespace

int main()
{
    constexpr int count = 10000;
    const QList<QAEntry> entries = makeEntries(count);
    std::printf("Q&A recognition against %d entries (every tenth disabled)\n", count);

    const QList<QPair<const char *, QString>> questions = {
        {"exact match of the last entry (full scan, score 100)", QString()},
        {"alias of an entry in the middle", QStringLiteral("问法5001甲")},
        {"keyword inside a longer text", QStringLiteral("请问关键7777是什么意思")},
        {"no match (full scan, every rule tested)", QStringLiteral("完全无关的一句话，没有任何匹配")},
        {"long pasted text, 2,000 characters, no match", QString(2000, QChar(u'字'))},
    };
    // The exact question of the last enabled entry, typed with different spacing.
    QString lastQuestion = entries.at(count - 1).question;
    // The altered text must still match an entry, because the timed run dereferences the result
    // without testing it.
    lastQuestion.replace(QStringLiteral("？"), QStringLiteral(" ?"));

    // Writing results to a volatile keeps the compiler from dropping the timed work as unused.
    volatile int sink = 0;
    // Builds a new recognizer in every run, so the figure covers the preparation plus one short
    // query.
    report("prepare the list (after every change of it)", 5, [&] { sink = sink + int(QARecognizer(entries).recognize(QStringLiteral("x")).has_value()); });
    // Built outside the timed work, so the figures below are for recognition alone.
    const QARecognizer recognizer(entries);
    report("exact match of the last entry (full scan, score 100)", 21, [&] {
        sink = sink + recognizer.recognize(lastQuestion)->score();
    });
    // Starts at 1 because row 0, the exact match, was measured just above with lastQuestion.
    for (qsizetype i = 1; i < questions.size(); ++i) {
        const QString text = questions.at(i).second;
        report(questions.at(i).first, 21, [&] {
            const auto result = recognizer.recognize(text);
            sink = sink + (result ? result->score() : 0);
        });
    }

    std::printf("Q&A import of %d entries\n", count);
    const QString csv = QString::fromUtf8(QACsvCodec::encode(entries));
    std::printf("  CSV size %.2f MB\n", csv.toUtf8().size() / 1e6);
    report("CSV encode", 5, [&] { sink = sink + int(QACsvCodec::encode(entries).size() & 1); });
    QList<QAEntry> decoded;
    // The last run's result stays in decoded and feeds both merges below, so this step has to come
    // before them.
    report("CSV decode", 5, [&] { decoded = QACsvCodec::decode(csv); });
    report("merge into a list of the same questions (all replace)", 5, [&] {
        // Each run starts from the full list again. QList shares its data until written to, so a
        // deep copy triggered by the merge counts in its time.
        QList<QAEntry> list = entries;
        QAImport::merge(list, decoded);
        sink = sink + int(list.size());
    });
    report("merge into an empty list (all append)", 5, [&] {
        // Declared inside the timed work: a list kept between runs would already hold the
        // questions from the second run on, and nothing would be appended.
        QList<QAEntry> list;
        QAImport::merge(list, decoded);
        sink = sink + int(list.size());
    });
    return 0;
}
