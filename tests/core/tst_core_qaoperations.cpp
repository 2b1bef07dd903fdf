#include "CoreTestSupport.h"
#include "FakeFileChooser.h"
#include "QAListFile.h"

#include <QBuffer>
#include <QLocalServer>
#include <sys/stat.h>

#include <QtTest>

namespace {

const QString phone = QStringLiteral("13800000031");

// The names of the Q&A change signals in the order they fire.
class QAChanges
{
public:
    explicit QAChanges(ClipboardStore *store)
    {
        QObject::connect(store, &ClipboardStore::qaEntriesChanged, &m_context, [this] { names << "entries"; });
        QObject::connect(store, &ClipboardStore::qaQuestionChanged, &m_context, [this] { names << "question"; });
        QObject::connect(store, &ClipboardStore::qaMatchedQuestionChanged, &m_context, [this] { names << "matched"; });
        QObject::connect(store, &ClipboardStore::qaAnswerChanged, &m_context, [this] { names << "answer"; });
    }
    QStringList take() { return std::exchange(names, {}); }

    QStringList names;

private:
    QObject m_context;
};

// `count` entries "第<i>个问题" with answers of `answerSize` characters and ids made of their number.
QList<QAEntry> numberedEntries(int count, int answerSize, int first = 0)
{
    QList<QAEntry> entries;
    for (int i = first; i < first + count; ++i)
        entries.append(QAEntry(QStringLiteral("第%1个问题").arg(i), QString(answerSize, u'答'), {}, {}, {}, {}, true,
                               QUuid(quint32(i), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0)));
    return entries;
}

// Laid out unlike this version's files, so a rewritten rest would show.
QByteArray indented(const QList<QAEntry> &entries)
{
    return QJsonDocument(QAEntry::listToJson(entries)).toJson(QJsonDocument::Indented);
}

// Signed in with `file` as the account's Q&A file, loaded.
bool startWithQAFile(StoreHarness &h, const QByteArray &file)
{
    if (!h.startSignedIn(phone))
        return false;
    h.store->flushFiles();
    if (!writeFile(h.qaFile(), file) || !h.login(phone))
        return false;
    h.store->flushFiles();
    return true;
}

QStringList setAsideFiles(const StoreHarness &h)
{
    // Any kind: a folder at the file's path would be set aside as a folder.
    return QDir(h.accountDir())
        .entryList({QStringLiteral("qa-entries.json.unreadable-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

// The editing operations of the store: each publishes the list, stores it in
// the account's file and recognises the current question again at once.
class TestCoreQAOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsMoveTheAnswer()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        ClipboardStore &store = *h.store;
        const QAEntry sample = store.qaEntries().first();

        // "发票" matches exactly (100), by keyword (70) and by containment (60).
        const QAEntry partial(QStringLiteral("发票怎么开"), QStringLiteral("答：开票"));
        const QAEntry keyword(QStringLiteral("报销"), QStringLiteral("答：报销"), {}, QStringLiteral("发票"));
        QAEntry exact(QStringLiteral("发票"), QStringLiteral("答：发票"));
        store.saveQA(partial);
        store.saveQA(keyword);
        store.saveQA(exact);
        QCOMPARE(store.qaEntries(), (QList<QAEntry>{exact, keyword, partial, sample}));

        QAChanges changes(&store);
        store.setQAQuestion(QStringLiteral("发票"));
        QCOMPARE(changes.take(), (QStringList{"question", "matched", "answer"}));
        QCOMPARE(store.qaMatchedQuestion(), exact.question);
        QCOMPARE(store.qaAnswer(), exact.answer);

        // Disabling the matched entry hands the question to the next best;
        // the entry stays in the list and in the file.
        exact.enabled = false;
        store.saveQA(exact);
        QCOMPARE(changes.take(), (QStringList{"entries", "matched", "answer"}));
        QCOMPARE(store.qaMatchedQuestion(), keyword.question);
        QCOMPARE(store.qaAnswer(), keyword.answer);
        QCOMPARE(store.qaEntries(), (QList<QAEntry>{exact, keyword, partial, sample}));
        QCOMPARE(stored(h), store.qaEntries());
        QCOMPARE(store.qaQuestion(), QStringLiteral("发票"));

        // Removing the matched entry: on to the containment match.
        store.removeQA(keyword);
        QCOMPARE(changes.take(), (QStringList{"entries", "matched", "answer"}));
        QCOMPARE(store.qaMatchedQuestion(), partial.question);
        QCOMPARE(store.qaAnswer(), partial.answer);
        QCOMPARE(stored(h), (QList<QAEntry>{exact, partial, sample}));

        // Removing the last candidate empties both.
        store.removeQA(partial);
        QCOMPARE(changes.take(), (QStringList{"entries", "matched", "answer"}));
        QCOMPARE(store.qaMatchedQuestion(), QString());
        QCOMPARE(store.qaAnswer(), QString());
        QCOMPARE(stored(h), (QList<QAEntry>{exact, sample}));

        // Enabling it again brings the exact match back.
        exact.enabled = true;
        store.saveQA(exact);
        QCOMPARE(store.qaMatchedQuestion(), exact.question);
        QCOMPARE(store.qaAnswer(), exact.answer);
        QCOMPARE(stored(h), (QList<QAEntry>{exact, sample}));
    }

    void entriesNotInTheList()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        ClipboardStore &store = *h.store;
        const QList<QAEntry> before = store.qaEntries();
        store.setQAQuestion(QStringLiteral("我要退款"));
        const QString answer = store.qaAnswer();
        QVERIFY(!answer.isEmpty());

        // Removing an unknown entry changes nothing, yet writes and recognises again.
        QVERIFY(QFile::remove(h.qaFile()));
        QAChanges changes(&store);
        store.removeQA(QAEntry(QStringLiteral("不在列表"), QStringLiteral("-")));
        QCOMPARE(changes.take(), (QStringList{"entries", "matched", "answer"}));
        QCOMPARE(store.qaEntries(), before);
        QCOMPARE(stored(h), before);
        QCOMPARE(store.qaAnswer(), answer);

        // Saving an unknown entry puts it first; an earlier exact match wins over the sample's alias.
        const QAEntry fresh(QStringLiteral("我要退款"), QStringLiteral("答：新的"));
        store.saveQA(fresh);
        QCOMPARE(store.qaEntries().first(), fresh);
        QCOMPARE(stored(h), store.qaEntries());
        QCOMPARE(store.qaMatchedQuestion(), fresh.question);
        QCOMPARE(store.qaAnswer(), fresh.answer);
    }

    void longQuestionsAreRecognisedAside()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        ClipboardStore &store = *h.store;
        const QAEntry sample = store.qaEntries().first();
        // A copied log of megabytes; only its end holds the sample's keyword "售后".
        QString log;
        while (log.size() < 4 * 1024 * 1024)
            log += QStringLiteral("2024-05-01 12:00:00 INFO 请求完成 status=200\n");
        const QString asking = log + QStringLiteral("客户问：售后电话是多少");

        // Every answer the store publishes, as (matched, answer) while it says a match is there.
        QStringList shown;
        QObject context;
        connect(&store, &ClipboardStore::qaAnswerChanged, &context, [&] {
            shown << (store.isRecognizingQA() ? QStringLiteral("…") : store.hasQAMatch() ? store.qaAnswer() : QString());
        });

        // The question is published whole at once; the match follows.
        store.setQAQuestion(asking);
        QCOMPARE(store.qaQuestion(), asking);
        QVERIFY(store.isRecognizingQA());
        QVERIFY(!store.hasQAMatch());
        QCOMPARE(store.qaMatchedQuestion(), QString());
        QCOMPARE(store.qaAnswer(), QString());
        QTRY_VERIFY(!store.isRecognizingQA());
        QCOMPARE(store.qaMatchedQuestion(), sample.question);
        QCOMPARE(store.qaAnswer(), sample.answer);
        QCOMPARE(std::exchange(shown, {}), (QStringList{"…", sample.answer}));

        // A newer question overtakes one under way, short or long: the
        // older answer never shows. The worker takes one text at a time, so
        // the last one's answer comes after any older one's.
        store.setQAQuestion(asking);
        store.setQAQuestion(QStringLiteral("天气"));
        QVERIFY(!store.isRecognizingQA());
        store.setQAQuestion(asking);
        store.setQAQuestion(log);
        QTRY_VERIFY(!store.isRecognizingQA());
        QCOMPARE(std::exchange(shown, {}), (QStringList{"…", QString(), "…", "…", QString()}));

        // An edit of the list recognises the long question again; so does a
        // disabled match, and a reload drops a recognition under way.
        store.setQAQuestion(asking);
        QTRY_VERIFY(!store.isRecognizingQA());
        QAEntry disabled = sample;
        disabled.enabled = false;
        store.saveQA(disabled);
        QVERIFY(store.isRecognizingQA());
        QTRY_VERIFY(!store.isRecognizingQA());
        QVERIFY(!store.hasQAMatch());
        store.saveQA(sample);
        QVERIFY(store.isRecognizingQA());
        shown.clear();
        h.auth->logout();
        QTRY_COMPARE(store.qaQuestion(), QString());
        QVERIFY(!store.isRecognizingQA());
        store.setQAQuestion(log); // answers after the dropped one would have
        QTRY_VERIFY(!store.isRecognizingQA());
        QVERIFY(!shown.contains(sample.answer));
        QCOMPARE(store.qaAnswer(), QString());
    }

    // A list file past the bounds, as an older version could write it: its
    // first entries are loaded; the others are neither shown nor recognised
    // and stay in the file, as they were written, after the list, through an
    // edit, a new entry, a deletion and an import, and through the next launch.
    void aListPastTheBoundsKeepsTheRestInTheFile_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("answerSize");
        QTest::addColumn<int>("loaded");
        QTest::newRow("more entries than the bound") << int(QAListFile::maxEntries) + 3 << 8 << int(QAListFile::maxEntries);
        QTest::newRow("more bytes than the bound") << 4 << int(QAListFile::maxBytes / 8) << 2; // 3 bytes a character
    }
    void aListPastTheBoundsKeepsTheRestInTheFile()
    {
        QFETCH(int, count);
        QFETCH(int, answerSize);
        QFETCH(int, loaded);
        const QList<QAEntry> entries = numberedEntries(count, answerSize);
        const QByteArray file = indented(entries);

        StoreHarness h;
        QVERIFY(startWithQAFile(h, file));
        ClipboardStore &store = *h.store;
        QCOMPARE(store.qaEntries(), entries.mid(0, loaded));
        QCOMPARE(store.qaEntriesLeftInFile(), count - loaded);
        store.setQAQuestion(entries.last().question);
        QVERIFY(!store.hasQAMatch());
        store.setQAQuestion(entries.first().question);
        QCOMPARE(store.qaAnswer(), entries.first().answer);

        QAEntry edited = entries.first();
        edited.answer = QStringLiteral("改过的答案");
        store.saveQA(edited);
        store.saveQA(QAEntry(QStringLiteral("新问题"), QStringLiteral("新答案")));
        store.removeQA(store.qaEntries().last());
        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("导入.csv"));
        QVERIFY(writeFile(csv, QStringLiteral("问题,答案\n第1个问题,导入的答案").toUtf8()));
        FakeFileChooser chooser;
        chooser.openResult = csv;
        store.setFileChooser(&chooser);
        store.importQA();
        QTRY_VERIFY(!store.isTransferringQA());
        QCOMPARE(store.qaTransferMessage(), QString());
        const QList<QAEntry> shown = store.qaEntries();
        QCOMPARE(store.qaEntriesLeftInFile(), count - loaded);
        h.store->flushFiles();

        const QByteArray saved = readFile(h.qaFile());
        QCOMPARE(QAEntry::listFromJsonBytes(saved), std::optional(shown + entries.mid(loaded)));
        QBuffer original;
        original.setData(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const std::optional<QAListFile::Read> read = QAListFile::read(original);
        QVERIFY(read && read->rest);
        QVERIFY(saved.endsWith(QByteArray(file.mid(read->rest->begin, read->rest->end - read->rest->begin) + ']')));

        // The next launch shows at least what was shown, and nothing is lost.
        store.setFileChooser(nullptr);
        QVERIFY(h.login(phone));
        h.store->flushFiles();
        QCOMPARE(h.store->qaEntries().mid(0, shown.size()), shown);
        QCOMPARE(h.store->qaEntries().size() + h.store->qaEntriesLeftInFile(), shown.size() + count - loaded);
        QCOMPARE(readFile(h.qaFile()), saved);
    }

    // A list file past the bounds that changed on disk after it was read (a
    // restore, a sync tool, an editor adding a final line break): the next
    // save finds what now lies past the bounds and keeps that after the list;
    // a file that is no list any more is set aside, and the page names it
    // until the next launch. The edit is stored and shows at that launch.
    void aChangedListFileIsReadAgainBySaves_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a final line break") << "line break";
        QTest::newRow("restored with more entries") << "more";
        QTest::newRow("replaced by a list within the bounds") << "within";
        QTest::newRow("removed") << "removed";
        QTest::newRow("no longer a list") << "garbage";
        QTest::newRow("an entry past the bounds broken, the size kept") << "broken rest";
    }
    void aChangedListFileIsReadAgainBySaves()
    {
        QFETCH(QString, change);
        const int bound = int(QAListFile::maxEntries);
        const QList<QAEntry> entries = numberedEntries(bound + 3, 8);
        const QByteArray file = indented(entries);

        StoreHarness h;
        QVERIFY(startWithQAFile(h, file));
        QCOMPARE(h.store->qaEntriesLeftInFile(), 3);

        QList<QAEntry> restAfter = entries.mid(bound);
        QByteArray now;
        if (change == QLatin1String("line break")) {
            now = file + '\n';
        } else if (change == QLatin1String("more")) {
            const QList<QAEntry> more = numberedEntries(2, 8, bound + 3);
            now = indented(entries + more);
            restAfter += more;
        } else if (change == QLatin1String("within")) {
            now = QAEntry::listToJsonBytes(entries.mid(0, 3));
            restAfter.clear();
        } else if (change == QLatin1String("garbage")) {
            now = "garbage";
            restAfter.clear();
        } else if (change == QLatin1String("broken rest")) {
            now = file;
            const qsizetype at = now.lastIndexOf("\"enabled\": true");
            QVERIFY(at > 0);
            now.replace(at, 15, "\"enabled\": \"ab\"");
            QCOMPARE(now.size(), file.size());
            restAfter.clear();
        } else {
            restAfter.clear();
        }
        if (change == QLatin1String("removed"))
            QVERIFY(QFile::remove(h.qaFile()));
        else
            QVERIFY(writeFile(h.qaFile(), now));

        QAEntry edited = h.store->qaEntries().first();
        edited.answer = QStringLiteral("改过的答案");
        h.store->saveQA(edited);
        h.store->flushFiles();
        const QList<QAEntry> shown = h.store->qaEntries();
        QCOMPARE(shown.first(), edited);
        QCOMPARE(h.store->qaEntriesLeftInFile(), restAfter.size());
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), std::optional(shown + restAfter));
        const bool setAside = change == QLatin1String("garbage") || change == QLatin1String("broken rest");
        const QStringList aside = setAsideFiles(h);
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        QString named;
        if (setAside)
            named = QStringLiteral("问答列表未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”");
        QCOMPARE(h.store->qaTransferMessage(), named);
        if (setAside)
            QCOMPARE(readFile(h.accountDir() + QLatin1Char('/') + aside.first()), now);
        // A later save that succeeds leaves the line.
        edited.answer = QStringLiteral("又改过的答案");
        h.store->saveQA(edited);
        h.store->flushFiles();
        QCOMPARE(h.store->qaTransferMessage(), named);
        const QList<QAEntry> kept = h.store->qaEntries();

        QVERIFY(h.login(phone));
        h.store->flushFiles();
        QCOMPARE(h.store->qaEntries(), kept);
        QCOMPARE(h.store->qaEntriesLeftInFile(), restAfter.size());
        QCOMPARE(h.store->qaTransferMessage(), QString());
    }

    // A list file past the bounds that another program changed, replaced, or
    // took away and brought back while the list was open here: the next saves
    // keep every entry of it exactly once. Entries never loaded here stay, in
    // their order and as the file has them, whatever their ids; those loaded
    // here are written as the list has them, and one deleted here stays
    // deleted. Each entry loaded here stands for the entry of the file with
    // its id and the content it had here, or for the file's one entry with
    // its id where the file held that id once and still does, so what a save
    // keeps does not depend on whether the file changed.
    void aListChangedElsewhereKeepsEveryEntryOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("repeats"); // ids the file has more than once
        QTest::newRow("a loaded answer made longer elsewhere") << "longer" << "";
        QTest::newRow("entries added elsewhere at the top") << "added" << "";
        QTest::newRow("loaded answers made shorter elsewhere") << "shorter" << "";
        QTest::newRow("an entry past the bounds changed elsewhere") << "rest changed" << "";
        QTest::newRow("an entry past the bounds deleted elsewhere") << "rest deleted" << "";
        QTest::newRow("a loaded entry deleted elsewhere") << "loaded deleted" << "";
        QTest::newRow("a loaded entry deleted elsewhere, its id repeated past the bounds") << "loaded deleted" << "loaded";
        QTest::newRow("a loaded entry edited elsewhere, its version as loaded added at the end")
            << "edited and copied" << "";
        QTest::newRow("the entries put in the opposite order") << "reversed" << "";
        QTest::newRow("an entry written twice elsewhere") << "twice" << "";
        QTest::newRow("moved away, one save, moved back") << "moved back" << "";
        QTest::newRow("a link's target gone, one save, back") << "link target back" << "";
        QTest::newRow("ids repeated past the bounds, the file as read") << "none" << "loaded, pair";
        QTest::newRow("ids repeated past the bounds, one entry appended elsewhere") << "appended" << "loaded, pair";
        QTest::newRow("a deleted entry's id repeated past the bounds, one entry appended elsewhere")
            << "appended" << "deleted";
        QTest::newRow("a deleted entry's id repeated past the bounds, one entry appended elsewhere after the deletion")
            << "appended after the deletion" << "deleted";
        QTest::newRow("a deleted entry's id repeated past the bounds, the file as read put back after the deletion")
            << "put back after the deletion" << "deleted";
        QTest::newRow("a deleted entry's id repeated past the bounds, moved away, one save, moved back")
            << "moved back" << "deleted";
    }
    void aListChangedElsewhereKeepsEveryEntryOnce()
    {
        QFETCH(QString, change);
        QFETCH(QString, repeats);
        // Of six entries of 1.5 MB the first two are within the bounds.
        const int answerSize = int(QAListFile::maxBytes / 8);
        QList<QAEntry> entries = numberedEntries(6, answerSize);
        // Past the bounds: one with the id of the loaded entry edited here, or
        // of the one deleted here; and two that share an id.
        if (repeats.contains(QLatin1String("loaded")))
            entries[3].id = entries.at(0).id;
        if (repeats.contains(QLatin1String("deleted")))
            entries[3].id = entries.at(1).id;
        if (repeats.contains(QLatin1String("pair")))
            entries[5].id = entries.at(4).id;
        const QByteArray file = indented(entries);
        const QList<QAEntry> rest = entries.mid(2);

        StoreHarness h;
        const bool link = change == QLatin1String("link target back");
        QVERIFY(h.startSignedIn(phone));
        h.store->flushFiles();
        const QString target = h.accountDir() + QStringLiteral("/elsewhere/qa.json");
        QVERIFY(writeFile(link ? target : h.qaFile(), file));
        if (link) {
            QVERIFY(QFile::remove(h.qaFile()));
            QVERIFY(QFile::link(target, h.qaFile()));
        }
        QVERIFY(h.login(phone));
        h.store->flushFiles();
        ClipboardStore &store = *h.store;
        QCOMPARE(store.qaEntries(), entries.mid(0, 2));
        QCOMPARE(store.qaEntriesLeftInFile(), 4);

        QList<QAEntry> elsewhere = entries;
        QList<QAEntry> carried = rest;
        const auto answered = [](QAEntry entry, const QString &answer) {
            entry.answer = answer;
            return entry;
        };
        const QList<QAEntry> appended = numberedEntries(1, 8, 100);
        const QString away = h.accountDir() + QStringLiteral("/away.json");
        bool moved = false;
        if (change == QLatin1String("longer")) {
            elsewhere[0].answer += QString(answerSize, u'长');
        } else if (change == QLatin1String("added")) {
            const QList<QAEntry> added = numberedEntries(20, 8, 100);
            elsewhere = added + elsewhere;
            carried = added + rest;
        } else if (change == QLatin1String("shorter")) {
            elsewhere[0].answer = elsewhere[1].answer = QStringLiteral("短");
        } else if (change == QLatin1String("rest changed")) {
            elsewhere[3] = carried[1] = answered(elsewhere[3], QStringLiteral("别处改过的答案"));
        } else if (change == QLatin1String("rest deleted")) {
            elsewhere.removeAt(4);
            carried.removeAt(2);
        } else if (change == QLatin1String("loaded deleted")) {
            elsewhere.removeFirst();
        } else if (change == QLatin1String("edited and copied")) {
            // Its id is no longer the file's only one: the copy is the entry loaded.
            elsewhere.append(elsewhere.first());
            elsewhere[0] = answered(elsewhere.first(), QStringLiteral("别处改过的答案"));
            carried.prepend(elsewhere.first());
        } else if (change == QLatin1String("reversed")) {
            std::reverse(elsewhere.begin(), elsewhere.end());
            std::reverse(carried.begin(), carried.end());
        } else if (change == QLatin1String("twice")) {
            elsewhere.insert(4, elsewhere.at(3));
            carried.insert(2, elsewhere.at(3)); // both, as the file has them
        } else if (change == QLatin1String("appended")) {
            elsewhere += appended;
            carried += appended;
        } else if (change.endsWith(QLatin1String("after the deletion"))) {
            elsewhere.clear();
            if (change.startsWith(QLatin1String("appended"))) {
                carried += appended;
            }
        } else if (change != QLatin1String("none")) {
            moved = true;
        }

        // Here an entry is deleted, then another edited: a save after each.
        if (moved) {
            const QString original = link ? target : h.qaFile();
            QVERIFY(QFile::rename(original, away));
            store.removeQA(entries.at(1));
            store.flushFiles();
            QCOMPARE(store.qaTransferMessage(), QString());
            QCOMPARE(store.qaEntriesLeftInFile(), 0);
            QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), std::optional(QList<QAEntry>{entries.at(0)}));
            // As mv -f does.
            QVERIFY(::rename(QFile::encodeName(away).constData(), QFile::encodeName(original).constData()) == 0);
        } else if (elsewhere.isEmpty()) {
            // The deletion saved over the file as read, then another program writes.
            store.removeQA(entries.at(1));
            store.flushFiles();
            QCOMPARE(stored(h), QList<QAEntry>{entries.at(0)} + rest);
            elsewhere = change.startsWith(QLatin1String("appended")) ? stored(h) + appended : entries;
            QVERIFY(writeFile(h.qaFile(), indented(elsewhere)));
        } else {
            if (change != QLatin1String("none"))
                QVERIFY(writeFile(link ? target : h.qaFile(), indented(elsewhere)));
            store.removeQA(entries.at(1));
        }
        const QAEntry edited = answered(entries.at(0), QStringLiteral("这里改过的答案"));
        store.saveQA(edited);
        store.flushFiles();

        QCOMPARE(store.qaEntries(), QList<QAEntry>{edited});
        QCOMPARE(store.qaTransferMessage(), QString());
        QCOMPARE(store.qaEntriesLeftInFile(), carried.size());
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), std::optional(QList<QAEntry>{edited} + carried));
        if (link)
            QVERIFY(QFileInfo(h.qaFile()).isSymLink());

        // The next launch finds them, each once.
        QVERIFY(h.login(phone));
        h.store->flushFiles();
        QCOMPARE(h.store->qaEntries().first(), edited);
        QCOMPARE(h.store->qaEntries().size() + h.store->qaEntriesLeftInFile(), 1 + carried.size());
    }

    // Two loaded entries that share an id each stand for their own entry of
    // the file, found by content once another program changed the file: an
    // entry it added with their id, or one of them it edited, is kept as it
    // has it. Only the one entry of an id the file holds once is the loaded
    // one whatever its content.
    void aLoadedEntryStandsForTheEntryItWas_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a new entry with their id put first elsewhere") << "added";
        QTest::newRow("one of them edited elsewhere") << "pair edited";
        QTest::newRow("an entry whose id the file holds once edited elsewhere") << "single edited";
    }
    void aLoadedEntryStandsForTheEntryItWas()
    {
        QFETCH(QString, change);
        const int bound = int(QAListFile::maxEntries);
        QList<QAEntry> entries = numberedEntries(bound + 2, 8);
        entries[1].id = entries.at(0).id;
        StoreHarness h;
        QVERIFY(startWithQAFile(h, indented(entries)));
        ClipboardStore &store = *h.store;
        QCOMPARE(store.qaEntries(), entries.mid(0, bound));

        QList<QAEntry> elsewhere = entries;
        QList<QAEntry> carried = entries.mid(bound);
        if (change == QLatin1String("added")) {
            QAEntry added(QStringLiteral("别处加的"), QStringLiteral("答"), {}, {}, {}, {}, true, entries.at(0).id);
            elsewhere.prepend(added);
            carried.prepend(added);
        } else {
            QAEntry &edited = elsewhere[change == QLatin1String("pair edited") ? 1 : 2];
            edited.answer = QStringLiteral("别处改过的答案");
            if (change == QLatin1String("pair edited"))
                carried.prepend(edited);
        }
        QVERIFY(writeFile(h.qaFile(), indented(elsewhere)));
        store.saveQA(QAEntry(QStringLiteral("这里加的"), QStringLiteral("答")));
        store.flushFiles();

        QCOMPARE(store.qaTransferMessage(), QString());
        QCOMPARE(store.qaEntries().mid(1), entries.mid(0, bound));
        QCOMPARE(store.qaEntriesLeftInFile(), carried.size());
        QCOMPARE(stored(h), store.qaEntries() + carried);
    }

    // An imported entry that keeps an id the file has past the bounds stands
    // for the first entry with that id, which it replaces; a later one with
    // that id stays, whether the file changed or not.
    void anImportTakesOverOneEntryOfItsId_data()
    {
        QTest::addColumn<bool>("appendedElsewhere");
        QTest::newRow("the file as read") << false;
        QTest::newRow("one entry appended elsewhere") << true;
    }
    void anImportTakesOverOneEntryOfItsId()
    {
        QFETCH(bool, appendedElsewhere);
        const int bound = int(QAListFile::maxEntries);
        QList<QAEntry> entries = numberedEntries(bound + 3, 8);
        entries[bound + 2].id = entries.at(bound).id;
        StoreHarness h;
        QVERIFY(startWithQAFile(h, indented(entries)));
        ClipboardStore &store = *h.store;
        QCOMPARE(store.qaEntriesLeftInFile(), 3);

        QList<QAEntry> carried = entries.mid(bound + 1);
        if (appendedElsewhere) {
            const QList<QAEntry> appended = numberedEntries(1, 8, bound + 100);
            QVERIFY(writeFile(h.qaFile(), indented(entries + appended)));
            carried += appended;
        }
        // Same question as the first entry, which it replaces in place.
        QAEntry imported = entries.first();
        imported.answer = QStringLiteral("导入的答案");
        imported.id = entries.at(bound).id;
        QTemporaryDir folder;
        FakeFileChooser chooser;
        chooser.openResult = folder.filePath(QStringLiteral("导入.json"));
        QVERIFY(writeFile(*chooser.openResult, QAEntry::listToJsonBytes({imported})));
        store.setFileChooser(&chooser);
        store.importQA();
        QTRY_VERIFY(!store.isTransferringQA());
        store.flushFiles();
        QCOMPARE(store.qaTransferMessage(), QString());
        QCOMPARE(store.qaEntries().first(), imported);
        QCOMPARE(store.qaEntriesLeftInFile(), carried.size());
        QCOMPARE(stored(h), store.qaEntries() + carried);
        store.setFileChooser(nullptr);
    }

    // A save that cannot be made says so where imports and exports report,
    // and an import whose list is not stored does not report success; the
    // next save that succeeds stores the whole list, and the word goes. A
    // list past the bounds whose file cannot be opened to copy the rest from
    // is not stored either: the file is neither set aside nor cut to the list.
    void aSaveThatFailsSaysSo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("left"); // entries of the file past the bounds
        QTest::addColumn<QString>("message");
        const QString unwritable = QStringLiteral("问答列表未能保存：无法写入问答文件");
        const QString unreadable = QStringLiteral("问答列表未能保存：无法读取问答文件");
        QTest::newRow("an edit") << "edit" << 0 << unwritable;
        QTest::newRow("a deletion") << "remove" << 0 << unwritable;
        QTest::newRow("an import") << "import" << 0 << unwritable;
        QTest::newRow("an edit of a list past the bounds") << "edit" << 3 << unreadable;
        QTest::newRow("a deletion from a list past the bounds") << "remove" << 3 << unreadable;
    }
    void aSaveThatFailsSaysSo()
    {
        QFETCH(QString, change);
        QFETCH(int, left);
        QFETCH(QString, message);
        StoreHarness h;
        const QList<QAEntry> inFile = numberedEntries(int(QAListFile::maxEntries) + left, 8);
        const QByteArray file = indented(inFile);
        if (left > 0) {
            QVERIFY(startWithQAFile(h, file));
        } else {
            QVERIFY(h.startSignedIn(phone));
            h.store->saveQA(QAEntry(QStringLiteral("留着的"), QStringLiteral("答")));
            h.store->flushFiles();
        }
        ClipboardStore &store = *h.store;
        const QList<QAEntry> before = store.qaEntries();
        // A folder where the file was: no write replaces it, and it cannot be read.
        QVERIFY(QFile::remove(h.qaFile()));
        QVERIFY(QDir().mkpath(h.qaFile() + QStringLiteral("/inside")));
        QTemporaryDir folder;
        FakeFileChooser chooser;
        store.setFileChooser(&chooser);

        if (change == QLatin1String("edit")) {
            store.saveQA(QAEntry(QStringLiteral("新问题"), QStringLiteral("新答案")));
        } else if (change == QLatin1String("remove")) {
            store.removeQA(before.first());
        } else {
            chooser.openResult = folder.filePath(QStringLiteral("导入.csv"));
            QVERIFY(writeFile(*chooser.openResult, QStringLiteral("问题,答案\n导入的问题,导入的答案").toUtf8()));
            store.importQA();
            QTRY_VERIFY(!store.isTransferringQA());
        }
        store.flushFiles();
        QVERIFY(store.qaEntries() != before); // the change stays in the list
        QCOMPARE(store.qaTransferMessage(), message);
        QCOMPARE(store.qaEntriesLeftInFile(), left);
        QVERIFY(QFileInfo(h.qaFile() + QStringLiteral("/inside")).isDir());
        QCOMPARE(setAsideFiles(h), QStringList{});

        // The next save tries again.
        QVERIFY(QDir(h.qaFile()).removeRecursively());
        if (left > 0)
            QVERIFY(writeFile(h.qaFile(), file));
        store.saveQA(QAEntry(QStringLiteral("再加一个"), QStringLiteral("答")));
        store.flushFiles();
        QCOMPARE(store.qaTransferMessage(), QString());
        QCOMPARE(store.qaEntriesLeftInFile(), left);
        QCOMPARE(stored(h), store.qaEntries() + inFile.mid(QAListFile::maxEntries, left));
    }

    // A list file that is there but cannot be read at the start: the page
    // says so, and no sample stands in for the user's list. An entry added
    // meanwhile is said not to be stored; once the file reads again (at the
    // next save, or when the page is shown), it is the list, with that entry
    // on top, and stored. One that reads then but does not decode is set
    // aside, named on the page, and the list is what was added, or the sample.
    void aListFileThatCannotBeReadSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("trigger"); // what finds the file readable again
        QTest::addColumn<int>("left");        // entries of the file past the bounds
        QTest::addColumn<bool>("broken");     // it reads then, but does not decode
        QTest::newRow("a folder, then a save")
            << "folder" << QStringLiteral("问答文件的位置是一个文件夹") << "save" << 0 << false;
        QTest::newRow("a FIFO, then the page shown")
            << "fifo" << QStringLiteral("问答文件不是普通文件") << "shown" << 0 << false;
        QTest::newRow("a socket, then a save")
            << "socket" << QStringLiteral("问答文件不是普通文件") << "save" << 0 << false;
        QTest::newRow("a read error, then the page shown")
            << "read error" << QStringLiteral("无法读取问答文件") << "shown" << 0 << false;
        QTest::newRow("a folder, then a save, past the bounds")
            << "folder" << QStringLiteral("问答文件的位置是一个文件夹") << "save" << 3 << false;
        QTest::newRow("a FIFO, then the page shown, nothing added")
            << "fifo" << QStringLiteral("问答文件不是普通文件") << "shown, nothing added" << 0 << false;
        QTest::newRow("a folder, then a save, the file broken")
            << "folder" << QStringLiteral("问答文件的位置是一个文件夹") << "save" << 0 << true;
        QTest::newRow("a FIFO, then the page shown, nothing added, the file broken")
            << "fifo" << QStringLiteral("问答文件不是普通文件") << "shown, nothing added" << 0 << true;
    }
    void aListFileThatCannotBeReadSaysSo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, trigger);
        QFETCH(int, left);
        QFETCH(bool, broken);
        const QList<QAEntry> inFile = numberedEntries(int(left > 0 ? QAListFile::maxEntries : 3) + left, 8);
        const QByteArray file = indented(inFile);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        h.store->flushFiles();
        const QString path = h.qaFile();
        QVERIFY(QFile::remove(path));
        QLocalServer server;
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == QLatin1String("socket"))
            QVERIFY2(server.listen(path), qPrintable(server.errorString()));
        else
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path)); // opens, and its first bytes give EIO
        const auto leftAlone = [&] {
            const QFileInfo info(path);
            return (kind == QLatin1String("folder") ? QFileInfo(path + QStringLiteral("/inside")).isDir()
                                                    : info.exists() || info.isSymLink())
                && !info.isFile() == (kind != QLatin1String("read error")) && setAsideFiles(h).isEmpty();
        };
        QVERIFY(h.login(phone));
        ClipboardStore &store = *h.store;
        store.flushFiles();
        QCOMPARE(store.qaEntries(), QList<QAEntry>{});
        QCOMPARE(store.qaTransferMessage(), QStringLiteral("问答列表未能读取：") + reason);
        store.readQAFileAgain();
        store.flushFiles();
        QCOMPARE(store.qaEntries(), QList<QAEntry>{});
        QCOMPARE(store.qaTransferMessage(), QStringLiteral("问答列表未能读取：") + reason);
        QVERIFY(leftAlone());

        const QAEntry added(QStringLiteral("这期间加的问题"), QStringLiteral("答"));
        const bool adding = trigger != QLatin1String("shown, nothing added");
        if (adding) {
            store.saveQA(added);
            store.flushFiles();
            QCOMPARE(store.qaEntries(), QList<QAEntry>{added});
            QCOMPARE(store.qaTransferMessage(), QStringLiteral("问答列表未能保存：无法读取问答文件"));
            QVERIFY(leftAlone());
        }

        server.close();
        QFile::remove(path);
        QDir(path).removeRecursively();
        // The last entry's "enabled" is no Boolean.
        const QByteArray brokenFile = QByteArray(file).replace(file.lastIndexOf("true"), 4, "\"ja\"");
        QVERIFY(writeFile(path, broken ? brokenFile : file));
        QList<QAEntry> expected = broken ? QList<QAEntry>() : inFile.mid(0, inFile.size() - left);
        if (adding)
            expected.prepend(added);
        if (trigger == QLatin1String("save")) {
            const QAEntry another(QStringLiteral("又加的问题"), QStringLiteral("答"));
            store.saveQA(another);
            expected.prepend(another);
        } else {
            store.readQAFileAgain();
        }
        store.flushFiles();
        const QStringList aside = setAsideFiles(h);
        QCOMPARE(aside.size(), broken ? 1 : 0);
        if (broken) {
            QCOMPARE(readFile(h.accountDir() + QLatin1Char('/') + aside.first()), brokenFile);
            if (!adding) { // the sample, as at a load
                QCOMPARE(store.qaEntries().size(), 1);
                QCOMPARE(store.qaEntries().first().question, QStringLiteral("怎么申请退款？"));
                expected = store.qaEntries();
            }
            QCOMPARE(store.qaTransferMessage(),
                     QStringLiteral("问答列表未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”"));
        } else {
            QCOMPARE(store.qaTransferMessage(), QString());
        }
        QCOMPARE(store.qaEntries(), expected);
        QCOMPARE(store.qaEntriesLeftInFile(), left);
        if (adding || broken)
            QCOMPARE(stored(h), expected + inFile.mid(inFile.size() - left));
        else
            QCOMPARE(readFile(path), file); // nothing to store: the file as it was
        store.setQAQuestion(expected.last().question);
        QVERIFY(store.hasQAMatch());
    }

    // A list file once saved by an editor that starts it with a byte order
    // mark loads; the next save writes it without one, and keeps the rest.
    void aListFileWithAByteOrderMarkLoads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("left");
        QTest::newRow("within the bounds")
            << readFile(QStringLiteral(MIRELO_TEST_DATA_DIR "/qa/entries-bom.json")) << 0;
        QTest::newRow("past the bounds")
            << "\xEF\xBB\xBF" + indented(numberedEntries(int(QAListFile::maxEntries) + 3, 8)) << 3;
    }
    void aListFileWithAByteOrderMarkLoads()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, left);
        QVERIFY(file.startsWith("\xEF\xBB\xBF"));
        const std::optional<QList<QAEntry>> all = QAEntry::listFromJsonBytes(file.mid(3));
        QVERIFY(all);

        StoreHarness h;
        QVERIFY(startWithQAFile(h, file));
        QCOMPARE(h.store->qaEntries(), all->mid(0, all->size() - left));
        QCOMPARE(h.store->qaEntriesLeftInFile(), left);
        QVERIFY(setAsideFiles(h).isEmpty());

        QAEntry edited = h.store->qaEntries().first();
        edited.answer = QStringLiteral("改过的答案");
        h.store->saveQA(edited);
        h.store->flushFiles();
        QCOMPARE(h.store->qaTransferMessage(), QString());
        const QByteArray saved = readFile(h.qaFile());
        QVERIFY(saved.startsWith('['));
        QCOMPARE(QAEntry::listFromJsonBytes(saved), std::optional(h.store->qaEntries() + all->mid(all->size() - left)));
    }

private:
    static QList<QAEntry> stored(const StoreHarness &h)
    {
        h.store->flushFiles();
        return QAEntry::listFromJsonBytes(readFile(h.qaFile())).value_or(QList<QAEntry>{});
    }
};

QTEST_MAIN(TestCoreQAOperations)
#include "tst_core_qaoperations.moc"
