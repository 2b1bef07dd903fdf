#include "ClipboardItemCodec.h"
#include "CoreTestSupport.h"

#include <QtTest>

namespace {
const QString phone = QStringLiteral("13800000071");

// An entry whose text is `name` padded to about `length` characters.
ClipboardItem sized(const QString &name, int length = 1000, bool pinned = false)
{
    const QString text = name + QString(length - name.size(), QLatin1Char('.'));
    return ClipboardItem(ClipKind::text, name, text, std::nullopt, std::nullopt, std::nullopt, {},
                         QStringLiteral("T"), QDateTime::currentDateTimeUtc(), false, QString(), pinned);
}

// "a*" is a pinned entry named a.
QList<ClipboardItem> history(const QStringList &names)
{
    QList<ClipboardItem> items;
    for (const QString &name : names)
        items.append(sized(QString(name).remove(QLatin1Char('*')), 1000, name.endsWith(QLatin1Char('*'))));
    return items;
}

// A copied text: title and text alike, `name` padded with dots.
ClipboardItem copied(const QString &name, int length)
{
    const QString text = name + QString(length - name.size(), QLatin1Char('.'));
    return ClipboardItem(ClipKind::text, text, text, std::nullopt, std::nullopt, std::nullopt);
}

// Titles without their padding, "*" after a pinned one.
QStringList names(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &item : items)
        out << item.title().left(item.title().indexOf(QLatin1Char('.'))) + (item.pinned() ? "*" : "");
    return out;
}

// The bytes the cloud's answer would have for `items`.
qint64 answerBytes(const QList<ClipboardItem> &items)
{
    return ClipboardItem::listToJsonBytes(items).size() + ClipboardItemCodec::envelopeOverhead;
}
} // namespace

class TestCoreLargeHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreHarness> h;

    void startWith(const QList<ClipboardItem> &items)
    {
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phone));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(items)));
        QVERIFY(h->login(phone));
        QCOMPARE(h->store->items().size(), items.size());
    }
    QList<ClipboardItem> savedHistory() const
    {
        return ClipboardItem::listFromJsonBytes(readFile(h->historyFile())).value_or(QList<ClipboardItem>());
    }

private Q_SLOTS:
    void cleanup() { h.reset(); }

    // The bound is set to what the history with the new copy takes, give or
    // take `room` bytes: within it nothing leaves, past it the oldest unpinned
    // entries leave first, then the oldest pinned ones. (The copy's time is
    // written with a varying number of digits: the rows keep a few bytes off.)
    void captureAtTheSizeBound_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("within the bound") << QStringList{"a", "b", "c"} << qint64(8) << QStringList{"new", "a", "b", "c"};
        QTest::newRow("just past it") << QStringList{"a", "b", "c"} << qint64(-8) << QStringList{"new", "a", "b"};
        QTest::newRow("the oldest is pinned") << QStringList{"a", "b", "c*"} << qint64(-8) << QStringList{"new", "a", "c*"};
        QTest::newRow("two must leave") << QStringList{"a", "b", "c"} << qint64(-1500) << QStringList{"new", "a"};
        QTest::newRow("pinned only") << QStringList{"a*", "b*"} << qint64(-8) << QStringList{"new", "a*"};
        QTest::newRow("unpinned first, then pinned") << QStringList{"a*", "b", "c*", "d"} << qint64(-3000) << QStringList{"new", "a*"};
    }

    void captureAtTheSizeBound()
    {
        QFETCH(QStringList, before);
        QFETCH(qint64, room);
        QFETCH(QStringList, after);

        const QList<ClipboardItem> items = history(before);
        startWith(items);
        // What the copy takes as an entry: copied once, then removed.
        const QString copied = sized("new").text();
        QVERIFY(h->copyText(copied));
        const qint64 bound = answerBytes(h->store->items()) + room;
        h->store->deleteItem(h->store->items().first());
        h->store->setMaxHistoryBytesForTesting(bound);

        QVERIFY(h->copyText(copied));
        QCOMPARE(names(h->store->items()), after);
        QCOMPARE(savedHistory(), h->store->items());
        QVERIFY(answerBytes(savedHistory()) <= bound);
    }

    // Title, text and HTML of one copy can take more than the bound on their
    // own: such a copy is not kept, and its RTF file does not stay behind.
    void copyTooLargeForTheHistoryOnItsOwn()
    {
        startWith(history({"a", "b"}));
        // 8 KiB copied, of which every byte is written as \u0001, twice.
        const QByteArray controls(8 * 1024, '\x01');
        h->store->setMaxHistoryBytesForTesting(2 * 6 * controls.size());
        h->clipboard.setContent(mime({{"text/plain", "x" + controls + "x"}, {"text/rtf", "{\\rtf1 x}"}}));
        h->store->pollPasteboardNow();
        QCOMPARE(names(h->store->items()), (QStringList{"a", "b"}));
        QCOMPARE(QDir(h->store->richDataPath()).entryList(QDir::Files), QStringList());
        // A copy that fits is taken as ever.
        QVERIFY(h->copyText("small"));
        QCOMPARE(names(h->store->items()), (QStringList{"small", "a", "b"}));
    }

    // The bound is set to what the history takes with the note, give or take
    // `room` bytes.
    void noteAtTheSizeBound_data()
    {
        QTest::addColumn<int>("edited");
        QTest::addColumn<int>("noteLength");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("exactly at the bound") << 2 << 1200 << qint64(0) << true << QStringList{"a", "b", "c"};
        QTest::newRow("one byte past it: the edited entry stays, the next oldest leaves") << 2 << 1200 << qint64(-1) << true << QStringList{"a", "c"};
        QTest::newRow("a note the history could not hold on its own") << 0 << 5000 << qint64(-3000) << false << QStringList{"a", "b", "c"};
    }

    void noteAtTheSizeBound()
    {
        QFETCH(int, edited);
        QFETCH(int, noteLength);
        QFETCH(qint64, room);
        QFETCH(bool, set);
        QFETCH(QStringList, after);

        QList<ClipboardItem> items = history({"a", "b", "c"});
        startWith(items);
        const QString note(noteLength, QLatin1Char('n'));
        items[edited].setNote(note);
        h->store->setMaxHistoryBytesForTesting(answerBytes(items) + room);
        const ClipboardItem target = h->store->items().at(edited);
        h->store->setNote(note, target);
        QCOMPARE(names(h->store->items()), after);
        QCOMPARE(savedHistory(), h->store->items());
        for (const ClipboardItem &item : h->store->items())
            QCOMPARE(item.note(), set && item.id() == target.id() ? note : QString());
    }

    // The history at the real bound: five copied 6 MiB texts (each kept as
    // title and text) fill 60 MiB; the sixth makes the oldest unpinned leave.
    void sixthLargeCopyAtTheRealBound()
    {
        constexpr int sixMiB = 6 * 1024 * 1024;
        QList<ClipboardItem> items;
        for (int i = 0; i < 5; ++i)
            items.append(copied(QString::number(i), sixMiB));
        items.append(history({"short 1", "short 2*"}));
        // No cloud traffic: the local service would take seconds over each 60 MiB list.
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phone));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(items)));
        h->http.hold = isPull;
        QVERIFY(h->login(phone));
        QCOMPARE(h->store->items().size(), items.size());
        h->keychain.items.clear();
        QVERIFY(h->copyText(copied("5", sixMiB).text()));
        QCOMPARE(names(h->store->items()), (QStringList{"5", "0", "1", "2", "3", "short 2*"}));
        const QByteArray file = readFile(h->historyFile());
        QVERIFY(file.size() + ClipboardItemCodec::envelopeOverhead <= ClipboardStore::maxHistoryBytes);
        QVERIFY(file.size() > 60 * 1024 * 1024);
        QCOMPARE(names(*ClipboardItem::listFromJsonBytes(file)), names(h->store->items()));
    }

    void pulledListPastTheBoundKeepsItsNewest()
    {
        h = std::make_unique<StoreHarness>();
        const QList<ClipboardItem> cloud = history({"a", "b", "c"});
        h->addAccount(phone);
        QVERIFY(h->cloud->setClipboardItems(phone, ClipboardItem::listToJson(cloud)));
        QVERIFY(h->startSignedIn(phone));
        QCOMPARE(names(h->store->items()), (QStringList{"a", "b", "c"}));
        h->store->setMaxHistoryBytesForTesting(answerBytes(cloud) - 1);
        QVERIFY(h->login(phone));
        QCOMPARE(names(h->store->items()), (QStringList{"a", "b"}));
        QCOMPARE(savedHistory(), h->store->items());
    }
};

QTEST_MAIN(TestCoreLargeHistory)
#include "tst_core_largehistory.moc"
