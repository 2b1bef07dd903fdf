#include "ClipboardItemCodec.h"
#include "CoreTestSupport.h"
#include "UnconfirmedChanges.h"

#include <QtTest>
#include <sys/inotify.h>
#include <unistd.h>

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
QList<ClipboardItem> history(const QStringList &names, int length = 1000)
{
    QList<ClipboardItem> items;
    for (const QString &name : names)
        items.append(sized(QString(name).remove(QLatin1Char('*')), length, name.endsWith(QLatin1Char('*'))));
    return items;
}

// Too large to be read or written on the main thread.
constexpr int largeEntry = 300 * 1024;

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
        QVERIFY(h->startWithHistory(phone, items));
    }
    QList<ClipboardItem> savedHistory() const
    {
        h->store->flushFiles();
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
        h->store->flushFiles();
        QCOMPARE(h->store->items().size(), items.size());
        h->keychain.items.clear();
        QVERIFY(h->copyText(copied("5", sixMiB).text()));
        QCOMPARE(names(h->store->items()), (QStringList{"5", "0", "1", "2", "3", "short 2*"}));
        h->store->flushFiles();
        const QByteArray file = readFile(h->historyFile());
        QVERIFY(file.size() + ClipboardItemCodec::envelopeOverhead <= ClipboardStore::maxHistoryBytes);
        QVERIFY(file.size() > 60 * 1024 * 1024);
        QCOMPARE(names(*ClipboardItem::listFromJsonBytes(file)), names(h->store->items()));
    }

    // A history file larger than the store reads on the main thread: the
    // store made while signed in starts reading it and returns at once.
    // `during` runs before the load is published.
    void loadOnTheFileThread_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<QStringList>("after"); // names in the history, then in its file

        QTest::newRow("a copy is put on top once the history is in") << "copy" << QStringList{"copied", "a", "b", "c"};
        QTest::newRow("a delete waits for the load") << "delete" << QStringList{"a", "c"};
        QTest::newRow("a pin waits for the load") << "pin" << QStringList{"a", "b*", "c"};
        QTest::newRow("sign-out: the load is dropped") << "sign out" << QStringList{};
    }

    void loadOnTheFileThread()
    {
        QFETCH(QString, during);
        QFETCH(QStringList, after);

        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phone));
        const QList<ClipboardItem> items = history({"a", "b", "c"}, largeEntry);
        const QByteArray file = ClipboardItem::listToJsonBytes(items);
        QVERIFY(writeFile(h->historyFile(), file));
        const QString path = h->historyFile();
        h->http.hold = isPull;

        h->store = std::make_unique<ClipboardStore>(*h->auth, h->clipboard, h->workspace, h->settings,
                                                    h->dataDir.path());
        QVERIFY(h->store->items().isEmpty());
        if (during == "copy") {
            h->clipboard.setText("copied");
            h->store->pollPasteboardNow(); // taken at once, though the history is not there yet
            QCOMPARE(names(h->store->items()), QStringList{"copied"});
        } else if (during == "delete") {
            h->store->deleteItem(items.at(1));
        } else if (during == "pin") {
            h->store->togglePinned(items.at(1));
        } else if (during == "sign out") {
            h->auth->logout();
        }
        h->store->flushFiles();
        QCOMPARE(names(h->store->items()), after);
        const QList<ClipboardItem> saved = ClipboardItem::listFromJsonBytes(readFile(path)).value_or(QList<ClipboardItem>());
        QCOMPARE(names(saved), after.isEmpty() ? names(items) : after);
        // The second reload of the start reads the file again, with the same outcome.
        QVERIFY(h->settle());
        h->store->flushFiles();
        QCOMPARE(names(h->store->items()), after);
    }

    // A large history is written on the file thread; what is asked for is
    // written in order, and nothing waiting there is lost when the store goes.
    void savesOnTheFileThreadAreNotLost()
    {
        const QList<ClipboardItem> items = history({"a", "b", "c"}, largeEntry);
        startWith(items);
        const QString path = h->historyFile();
        QVERIFY(h->copyText("one"));
        QVERIFY(h->copyText("two"));
        h->store->togglePinned(h->store->items().at(1));
        h->store->deleteItem(h->store->items().at(2));
        QCOMPARE(names(h->store->items()), (QStringList{"two", "one*", "b", "c"}));
        h->store.reset();
        QCOMPARE(names(ClipboardItem::listFromJsonBytes(readFile(path)).value_or(QList<ClipboardItem>())),
                 (QStringList{"two", "one*", "b", "c"}));
    }

    // The record of changes not yet uploaded reaches the disk before the
    // history that holds them, also when both are written on the file thread
    // and edits come while it writes: a crash in between never leaves a
    // change without its record.
    void recordWrittenBeforeTheHistory_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("capture") << QStringList{"copy:new"};
        QTest::newRow("favourite") << QStringList{"favorite:a"};
        QTest::newRow("edits at once") << QStringList{"favorite:a", "pin:b", "copy:new", "delete:c", "favorite:b"};
    }

    void recordWrittenBeforeTheHistory()
    {
        QFETCH(QStringList, steps);
        startWith(history({"a", "b", "c"}, largeEntry));
        const QString record = UnconfirmedChanges::fileName();
        const QString historyName = QFileInfo(h->historyFile()).fileName();
        // A file is replaced by renaming, or made by linking, once written: one event each, in order.
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(h->accountDir()).constData(), IN_MOVED_TO | IN_CREATE) >= 0);

        for (const QString &step : steps) {
            const QString verb = step.section(':', 0, 0);
            const QString name = step.section(':', 1);
            if (verb == "copy") {
                h->clipboard.setText(name);
                h->store->pollPasteboardNow();
                continue;
            }
            const QList<ClipboardItem> items = h->store->items();
            const qsizetype at = names(items).indexOf(QRegularExpression(QRegularExpression::escape(name) + "\\*?"));
            QVERIFY(at >= 0);
            if (verb == "favorite")
                h->store->toggleFavorite(items.at(at));
            else if (verb == "pin")
                h->store->togglePinned(items.at(at));
            else
                h->store->deleteItem(items.at(at));
        }
        h->store->flushFiles();

        QStringList renamed;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                const QString file = QFile::decodeName(event->name);
                if (file == record || file == historyName)
                    renamed << file;
                p += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        QVERIFY(!renamed.isEmpty());
        QCOMPARE(renamed.first(), record);
        QVERIFY2(renamed.lastIndexOf(record) < renamed.lastIndexOf(historyName), qPrintable(renamed.join(' ')));
        // And the record on disk holds every change of the history on disk.
        const QByteArray recorded = readFile(h->accountDir() + '/' + record);
        for (const ClipboardItem &item : savedHistory()) {
            if (item.title() == "new" || item.favorite() || item.pinned())
                QVERIFY2(recorded.contains(PlainJson::uuidText(item.id()).toUtf8()), qPrintable(item.title()));
        }
    }

    // A Q&A list too large to read on the main thread is read, prepared for
    // recognition and published like the history.
    void largeQAListLoadsOnTheFileThread()
    {
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phone));
        QList<QAEntry> entries;
        for (int i = 0; i < 3000; ++i)
            entries.append(QAEntry(QStringLiteral("问题 %1 怎么办？").arg(i), QStringLiteral("答案 %1 ").arg(i).repeated(20)));
        QVERIFY(writeFile(h->qaFile(), QAEntry::listToJsonBytes(entries)));
        h->store = std::make_unique<ClipboardStore>(*h->auth, h->clipboard, h->workspace, h->settings,
                                                    h->dataDir.path());
        QVERIFY(h->store->qaEntries().isEmpty());
        QTRY_COMPARE(h->store->qaEntries().size(), entries.size());
        h->store->setQAQuestion(QStringLiteral("问题 2999 怎么办？"));
        QCOMPARE(h->store->qaAnswer(), entries.last().answer);
        // A new entry waits for nothing and goes to the file after the list it joins.
        h->store->saveQA(QAEntry(QStringLiteral("新的问题"), QStringLiteral("新的答案")));
        h->store->flushFiles();
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h->qaFile()))->size(), entries.size() + 1);
    }

    // The body of a large upload is encoded on a worker thread; it carries
    // the history as it was at the save, and a sign-out still lets it go
    // out before the token is revoked.
    void largeUpload_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("after the delay") << false;
        QTest::newRow("at a sign-out within the delay") << true;
    }

    void largeUpload()
    {
        QFETCH(bool, signOut);

        const QList<ClipboardItem> items = history({"a", "b", "c"}, largeEntry);
        startWith(items);
        // The pull found the cloud empty and uploads the history (its body encoded first).
        QTRY_COMPARE(h->cloud->clipboardItems(phone).value_or(QJsonArray()).size(), items.size());
        QVERIFY(h->settle());
        h->http.sent.clear();
        QVERIFY(h->copyText("new"));
        if (signOut) {
            h->auth->logout();
            QCOMPARE(h->http.sent, (QList<QByteArray>{"PUT /v1/clipboard"}));
            QTRY_COMPARE(h->http.sent, (QList<QByteArray>{"PUT /v1/clipboard", "POST /v1/auth/logout"}));
        } else {
            QTRY_COMPARE(h->http.sent, (QList<QByteArray>{"PUT /v1/clipboard"}));
        }
        QVERIFY(h->settle());
        const QJsonArray uploaded = h->lastPutItems();
        QStringList uploadedNames;
        for (const QJsonValue &v : uploaded)
            uploadedNames << v.toObject().value("title").toString();
        QCOMPARE(uploadedNames, (QStringList{"new", "a", "b", "c"}));
    }

    // A large answer of the cloud is decoded on a worker thread, then replaces the history.
    void largeCloudListReplacesTheHistory()
    {
        h = std::make_unique<StoreHarness>();
        const QList<ClipboardItem> cloud = history({"x", "y", "z"}, largeEntry);
        h->addAccount(phone);
        QVERIFY(h->cloud->setClipboardItems(phone, ClipboardItem::listToJson(cloud)));
        QVERIFY(h->startSignedIn(phone));
        QTRY_COMPARE(h->store->items(), cloud);
        h->store->flushFiles();
        QCOMPARE(savedHistory(), cloud);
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
