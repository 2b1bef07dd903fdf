/*
 * Drives the clipboard store through a harness loaded with a known history, checking how it
 * filters and orders entries and how it applies edits. Each test first loads the fixture through
 * startWith, then calls the store and compares its list, and in the editing tests also the history
 * file or the PUT requests the harness counts. The filter test is table driven, running once per
 * row of its data function. The harness is the one piece of shared state, and cleanup drops it
 * between runs.
 */
#include "CoreTestSupport.h"

#include <QtTest>

namespace {
const QString phone = QStringLiteral("13800000011");

// Takes a positive age and steps back in UTC: 60 gives an offset of -3600 seconds, one hour ago.
QDateTime minutesAgo(int minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes);
}

ClipboardItem entry(ClipKind kind, const QString &title, const QString &text, const QString &source,
                    const QDateTime &at, bool favorite = false, const QString &note = {}, bool pinned = false,
                    const std::optional<QString> &html = std::nullopt, const QStringList &files = {})
{
    return ClipboardItem(kind, title, text, std::nullopt, html, std::nullopt, files, source, at, favorite, note, pinned);
}

// The history the queries run on, newest first as the store keeps it.
QList<ClipboardItem> fixture()
{
    // Read once so that three entries carry exactly the same time. Separate calls could differ by
    // milliseconds, and the tie that the stable order check relies on would be gone.
    const QDateTime same = minutesAgo(30);
    return {
        entry(ClipKind::text, "alpha", "alpha text", "Editor", minutesAgo(1), false, "call BOB later"),
        entry(ClipKind::url, "https://example.com", "https://example.com", "Browser", minutesAgo(2), true),
        entry(ClipKind::image, "图片", "", "Viewer", minutesAgo(3)),
        entry(ClipKind::text, "beta", "beta", "BoBcat Tool", minutesAgo(4), true),
        entry(ClipKind::text, "gamma", "gamma", "Editor", minutesAgo(5), false, {}, false, "<b>bob</b>", {"/tmp/bob.txt"}),
        entry(ClipKind::text, "pinned old", "pinned old", "Editor", minutesAgo(60 * 24 * 365), false, {}, true),
        entry(ClipKind::text, "pinned new", "pinned new", "Editor", minutesAgo(10), false, {}, true),
        entry(ClipKind::text, "same a", "same a", "Editor", same),
        entry(ClipKind::image, "图片", "", "Viewer", same),
        entry(ClipKind::text, "same b", "same b", "Editor", same),
        entry(ClipKind::text, QString::fromUtf8("cafe\xCC\x81"), "decomposed", "Editor", minutesAgo(40)),
    };
}

} // namespace

class TestCoreHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreHarness> h;

    void startWith(const QList<ClipboardItem> &items)
    {
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startWithHistory(phone, items));
    }

private Q_SLOTS:
    // Runs after every test function and every data row, so the next startWith finds no harness.
    // Otherwise the new one would be built while the old one was still alive.
    void cleanup() { h.reset(); }

    // The column names and types here must match the QFETCH calls in filtered().
    void filtered_data()
    {
        QTest::addColumn<ClipCategory>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<QStringList>("expected");

        // The fixture lists "pinned old" before "pinned new", so this order shows that pinned
        // entries are sorted by time as well as moved to the front. The three entries of equal age
        // keep their fixture order.
        const QStringList all = {"pinned new", "pinned old", "alpha", "https://example.com", "图片", "beta",
                                 "gamma", "same a", "图片", "same b", "cafe\u0301"};
        QTest::newRow("everything, pinned first, stable") << ClipCategory::all << "" << false << all;
        QTest::newRow("blank search") << ClipCategory::all << " \n\t " << false << all;
        // Alpha matches through its note and beta through its source, once the search is trimmed
        // and case is ignored. Gamma has "bob" only in its HTML and file path, so it stays out.
        QTest::newRow("note and source, any case") << ClipCategory::all << "  BOB\n" << false << QStringList{"alpha", "beta"};
        QTest::newRow("not in html or file paths") << ClipCategory::text << "bob" << false << QStringList{"alpha", "beta"};
        QTest::newRow("image title") << ClipCategory::image << "图片" << false << QStringList{"图片", "图片"};
        QTest::newRow("links") << ClipCategory::url << "" << false << QStringList{"https://example.com"};
        QTest::newRow("favourites") << ClipCategory::all << "" << true << QStringList{"https://example.com", "beta"};
        QTest::newRow("favourite texts") << ClipCategory::text << "" << true << QStringList{"beta"};
        QTest::newRow("favourites of images") << ClipCategory::image << "" << true << QStringList{};
        // The title holds a plain e followed by U+0301, so a match needs Unicode normalization as
        // well as case folding.
        QTest::newRow("composed query finds decomposed title") << ClipCategory::all << "CAFÉ" << false << QStringList{"cafe\u0301"};
        QTest::newRow("no match") << ClipCategory::all << "zzz" << false << QStringList{};
    }

    void filtered()
    {
        QFETCH(ClipCategory, category);
        QFETCH(QString, search);
        QFETCH(bool, favoritesOnly);
        QFETCH(QStringList, expected);

        startWith(fixture());
        // Snapshot to prove that filtering and sorting leave the store's own list untouched.
        const QList<ClipboardItem> before = h->store->items();
        QCOMPARE(titles(h->store->filteredItems(category, search, favoritesOnly)), expected);
        QCOMPARE(h->store->items(), before);
    }

    void editsMatchById()
    {
        startWith(fixture());
        const int puts = h->requests("PUT");
        // This copy is made to disagree with the store on both flags. Toggling must start from the
        // stored values: favourite goes from true to false and pinned from false to true. Toggling
        // the copy's values would give the opposite results.
        ClipboardItem stale = h->store->items().at(1); // favourite in the store
        stale.setFavorite(false);
        stale.setPinned(true);
        h->store->toggleFavorite(stale);
        h->store->togglePinned(stale);
        h->store->setNote(QStringLiteral("  spaced  "), stale);
        const ClipboardItem &stored = h->store->items().at(1);
        QVERIFY(!stored.favorite());
        QVERIFY(stored.pinned());
        QCOMPARE(stored.note(), QStringLiteral("  spaced  "));
        QCOMPARE(stored.id(), stale.id());
        h->store->flushFiles();
        QCOMPARE(ClipboardItem::listFromJsonBytes(readFile(h->historyFile())), h->store->items());

        h->store->setNote(QString(), stale);
        QCOMPARE(h->store->items().at(1).note(), QString());

        h->store->deleteItem(stale);
        QCOMPARE(h->store->items().size(), fixture().size() - 1);
        // Only the last of these quick saves is uploaded.
        QTRY_COMPARE(h->requests("PUT"), puts + 1);
        // The check above passes as soon as the count is reached, so this wait gives a surplus
        // upload time to show up.
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), puts + 1);
        QCOMPARE(h->lastPutItems(), ClipboardItem::listToJson(h->store->items()));
    }

    void unknownEntry()
    {
        startWith(fixture());
        const ClipboardItem stranger = textItem(QStringLiteral("stranger"));
        // With the file gone, any save reveals itself by creating it again.
        QVERIFY(QFile::remove(h->historyFile()));
        QSignalSpy changes(h->store.get(), &ClipboardStore::itemsChanged);
        h->store->toggleFavorite(stranger);
        h->store->togglePinned(stranger);
        h->store->setNote("x", stranger);
        QCOMPARE(changes.size(), 0);
        QVERIFY(!QFileInfo::exists(h->historyFile()));

        const int puts = h->requests("PUT");
        // Unlike the toggles and the note, deleting an unknown entry still signals a change, saves
        // and uploads, though the list keeps its size.
        h->store->deleteItem(stranger);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(h->store->items().size(), fixture().size());
        h->store->flushFiles();
        QVERIFY(QFileInfo::exists(h->historyFile()));
        QTRY_COMPARE(h->requests("PUT"), puts + 1);
    }

    void signedOutEditsDoNothing()
    {
        startWith(fixture());
        const ClipboardItem first = h->store->items().first();
        const QString path = h->historyFile(); // names the account: ask before it signs out
        h->auth->logout();
        QVERIFY(h->settle());
        const QByteArray file = readFile(path);
        // Guards the final comparison, which would also hold between two empty reads.
        QVERIFY(!file.isEmpty());
        h->store->deleteItem(first);
        h->store->toggleFavorite(first);
        QCOMPARE(readFile(path), file);
    }
};

// Supplies main() with an application object. The moc include follows because the Q_OBJECT class
// is defined in a source file rather than a header.
QTEST_MAIN(TestCoreHistory)
#include "tst_core_history.moc"
