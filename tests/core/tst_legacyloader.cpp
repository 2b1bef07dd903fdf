// A large legacy file is read on several threads; whatever it holds, the
// outcome must be what reading it front to back on one thread gives.
#include "LegacyItemIndex.h"
#include "LegacyLoader.h"
#include "LegacyTabWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

using Importer = LegacyCopyQImporter;

// Must be large enough for LegacyLoader::runsOnThreads() to say yes, which the rows marked
// onThreads check. As a multiple of 8 it gives each of the eight shapes in mixedItems() 375 items.
constexpr int itemCount = 3000;

// Texts long and short (long ones are stored compressed in the older
// layout), HTML, links, images, repeats of earlier texts, and entries made
// of nothing usable.
QList<LegacyTabWriter::Item> mixedItems(int count)
{
    QList<LegacyTabWriter::Item> items;
    for (int i = 0; i < count; ++i) {
        LegacyTabWriter::Item item;
        const QByteArray n = QByteArray::number(i);
        // The index alone decides the content, so a differing entry can be traced back by its
        // number. Item 20 has remainder 4 and holds "short 10"; item 2002 has remainder 2 and
        // holds the link ending in 2002. These are the two texts threadsGiveTheSameOutcome()
        // treats as known.
        switch (i % 8) {
        case 0:
            item.append({"text/plain", "short " + n});
            break;
        case 1:
            item.append({"text/html", "<p>" + QByteArray(1100 + i % 50, 'h') + "</p>"});
            item.append({"text/plain", "long " + n + QByteArray(400, 'x')});
            break;
        case 2:
            item.append({"text/plain", "https://example.com/" + n});
            break;
        case 3:
            item.append({"image/png", "\x89PNG image " + n + QByteArray(i % 400, 'p')});
            break;
        case 4:
            item.append({"text/plain", "short " + QByteArray::number(i / 2)}); // repeats an earlier text
            break;
        case 5:
            item.append({"text/plain", QByteArray("  \n ")}); // no entry
            break;
        case 6:
            item.append({"text/uri-list", "\nfile:///tmp/" + n + "\n"});
            break;
        default:
            item.append({"image/gif", "GIF89a " + n});
            item.append({"text/plain", QByteArray("a caption")});
            break;
        }
        // Items with blank text get a title and a time as well, so these two formats must not be
        // enough to make an entry. The times lie one second apart, and the LL suffix keeps the sum
        // in 64 bits.
        item.append({"application/x-copyq-owner-window-title", "Editor " + QByteArray::number(i % 7)});
        item.append({"application/x-copyq-private-created-at", QByteArray::number(1600000000000LL + i * 1000LL)});
        items.append(item);
    }
    return items;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker, not empty bytes, so describe() tells a missing
    // image from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Everything an entry carries except its id and the random part of its
// image's name; an image entry shows its file's bytes instead.
QStringList describe(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &item : items) {
        // The kind comes first and the title second; keptEntriesAreTheFirstNewOnes() picks entries
        // by the start of this string, such as "image|". Image files are read right here, so the
        // folder of the run must still exist. Hex keeps their bytes intact in a string.
        out.append(QStringList{rawValue(item.kind()), item.title(), item.text(), item.html().value_or("-"),
                               item.source(), item.createdAt().toString(Qt::ISODateWithMs),
                               item.imagePath() ? QString::fromLatin1(readAll(*item.imagePath()).toHex()) : "-"}
                       .join(QLatin1Char('|')));
    }
    return out;
}

// A file's item count lives in its first four bytes.
QByteArray withCount(QByteArray data, qint32 count)
{
    // The array is passed by value and data() detaches it, so the caller's bytes stay as they
    // were. It must hold at least four bytes.
    qToBigEndian(count, data.data());
    return data;
}

// Big-endian like the count in withCount(), so the result can be appended to a finished file as
// the start of one more item.
QByteArray int32(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The basis for comparing two runs. As budgetLeft belongs to it, a run on threads must also use up
// exactly as much budget as one without. An error of 0 stands for none.
struct Outcome
{
    QStringList entries;
    qsizetype madeCount = 0;
    qsizetype newCount = 0;
    int error = 0;
    qint64 budgetLeft = 0;
    qsizetype imageFiles = 0;

    bool operator==(const Outcome &) const = default;
};

// QCOMPARE finds this overload through the argument's type and prints its result on a mismatch. Qt
// Test frees the string with delete[], which is why qstrdup() makes it. The temporary UTF-8 array
// lives until that copy is done.
char *toString(const Outcome &o)
{
    return qstrdup(QStringLiteral("%1 entries (first: %2), made %3, new %4, error %5, budget left %6, %7 image files")
                       .arg(o.entries.size())
                       .arg(o.entries.value(0))
                       .arg(o.madeCount)
                       .arg(o.newCount)
                       .arg(o.error)
                       .arg(o.budgetLeft)
                       .arg(o.imageFiles)
                       .toUtf8()
                       .constData());
}

} // namespace

class TestLegacyLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void threadsGiveTheSameOutcome_data();
    void threadsGiveTheSameOutcome();
    void keptEntriesAreTheFirstNewOnes();

private:
    Outcome load(const QByteArray &data, int threads, qint64 budgetBytes, const Importer::Selection *selection,
                 const QStringList &referenceFolders = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    // Must outlive the rows, unlike m_dir: the _data slot writes the value files before the first
    // init() has run, and a row reads them later.
    QTemporaryDir m_values; // the value files of the layout that keeps large values apart
};

void TestLegacyLoader::initTestCase()
{
    QVERIFY(m_values.isValid());
}

void TestLegacyLoader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

Outcome TestLegacyLoader::load(const QByteArray &data, int threads, qint64 budgetBytes,
                               const Importer::Selection *selection, const QStringList &referenceFolders)
{
    // Runs with different thread counts get folders of their own. The folder is emptied first
    // because keptEntriesAreTheFirstNewOnes() loads several times with 8 threads, and files left
    // from the previous limit would be counted again.
    const QString images = m_dir->filePath(QStringLiteral("images-%1").arg(threads));
    QDir(images).removeRecursively();
    LegacyByteBudget budget(budgetBytes);
    const Importer::Result result = Importer::loadData(data, images, referenceFolders, budget, selection, threads);
    Outcome outcome{describe(result.items), result.madeCount, result.newCount,
                    result.error ? result.error->code() : 0, budget.remaining(),
                    QDir(images).entryList(QDir::Files).size()};
    return outcome;
}

void TestLegacyLoader::threadsGiveTheSameOutcome_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("onThreads"); // whether the row's file is in fact read on several threads
    QTest::addColumn<QStringList>("referenceFolders");

    const QList<LegacyTabWriter::Item> items = mixedItems(itemCount);
    const QByteArray compressed = LegacyTabWriter::write(items, LegacyTabWriter::Layout::compressed);
    const QByteArray current = LegacyTabWriter::write(items, LegacyTabWriter::Layout::current);
    const QByteArray separate = LegacyTabWriter::write(items, LegacyTabWriter::Layout::separateFiles, m_values.path());
    const qint64 roomy = 256 * 1024 * 1024;
    const QStringList none;

    QTest::newRow("older layout, compressed values") << compressed << roomy << false << true << none;
    QTest::newRow("current layout") << current << roomy << false << true << none;
    QTest::newRow("only new entries, up to a limit") << compressed << roomy << true << true << none;
    // The count still announces 3000 items, but the last one lacks its final 3 bytes.
    QTest::newRow("file cut inside its last item") << compressed.chopped(3) << roomy << false << true << none;
    // Here 3005 items are announced and 3000 follow, so the data ends cleanly between two items.
    QTest::newRow("fewer items than announced") << withCount(current, itemCount + 5) << roomy << false << true << none;
    QTest::newRow("a malformed item at the end (error)")
        << withCount(current + int32(-3), itemCount + 1) << roomy << false << true << none;
    QTest::newRow("a format count out of range at the end")
        << withCount(current + int32(-2) + int32(5000), itemCount + 1) << roomy << false << true << none;
    // The budget runs out on the way: which values are inflated or read
    // depends on the order, so these files are read front to back.
    QTest::newRow("inflation beyond the budget") << compressed << qint64(100 * 1000) << false << false << none;
    // The folder the writer put the values in is handed to the loader as its reference folder.
    QTest::newRow("values in files of their own, budget running out")
        << separate << qint64(200 * 1000) << false << false << QStringList{m_values.path()};
}

void TestLegacyLoader::threadsGiveTheSameOutcome()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, budget);
    QFETCH(bool, select);
    QFETCH(bool, onThreads);
    QFETCH(QStringList, referenceFolders);

    // Without this check, a file that fell back to one thread would pass the comparison below and
    // prove nothing about threads.
    QCOMPARE(LegacyLoader::runsOnThreads(LegacyItemIndex::scan(data), LegacyByteBudget(budget), 4), onThreads);
    const QSet<QString> known{QStringLiteral("short 10"), QStringLiteral("https://example.com/2002")};
    Importer::Selection selection;
    selection.isKnown = [&](ClipKind, const QString &text, const QString &) { return known.contains(text); };
    selection.limit = 700;

    // A null selection leaves the entries unfiltered. Each call makes a budget of its own, so both
    // runs start with the same amount.
    const Outcome one = load(data, 1, budget, select ? &selection : nullptr, referenceFolders);
    const Outcome four = load(data, 4, budget, select ? &selection : nullptr, referenceFolders);
    QCOMPARE(four, one);
    // Guards against two runs that agree because both found next to nothing.
    if (!one.error)
        QVERIFY(one.entries.size() > 100);
}

// Only the first new entries in file order are kept, however the file is
// split between threads, and only the kept images get their files.
void TestLegacyLoader::keptEntriesAreTheFirstNewOnes()
{
    const QByteArray data = LegacyTabWriter::write(mixedItems(itemCount), LegacyTabWriter::Layout::compressed);
    const Outcome all = load(data, 1, 256 * 1024 * 1024, nullptr);

    for (const int limit : {0, 1, 7, 2500, itemCount}) {
        Importer::Selection selection;
        selection.isKnown = [](ClipKind kind, const QString &text, const QString &) {
            return kind == ClipKind::text && text.startsWith(QLatin1String("short"));
        };
        selection.limit = limit;
        const Outcome some = load(data, 8, 256 * 1024 * 1024, &selection);

        QStringList expected;
        // Repeats by hand what the selection does. isKnown looks at the text, this line at the
        // title behind the kind, so it relies on the title of a short text starting like the text.
        for (const QString &entry : all.entries) {
            if (!entry.startsWith(QLatin1String("text|short")))
                expected.append(entry);
        }
        // Both counts ignore the limit, so newCount is compared before expected is cut. With a
        // limit of 0 there are no entries and no image files, yet newCount is the same as for the
        // other limits.
        QCOMPARE(some.newCount, expected.size());
        QCOMPARE(some.madeCount, all.madeCount);
        expected = expected.mid(0, limit);
        QCOMPARE(some.entries, expected);
        QCOMPARE(some.imageFiles, expected.filter(QRegularExpression("^image\\|")).size());
    }
}

QTEST_GUILESS_MAIN(TestLegacyLoader)
#include "tst_legacyloader.moc"
