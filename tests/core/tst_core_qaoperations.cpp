#include "CoreTestSupport.h"
#include "FakeFileChooser.h"
#include "QAListFile.h"

#include <QBuffer>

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
        QList<QAEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.append(QAEntry(QStringLiteral("第%1个问题").arg(i), QString(answerSize, u'答'), {}, {}, {}, {}, true,
                                   QUuid(quint32(i), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0)));
        // Laid out unlike this version's files, so a rewritten rest would show.
        const QByteArray file = QJsonDocument(QAEntry::listToJson(entries)).toJson(QJsonDocument::Indented);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        h.store->flushFiles();
        QVERIFY(writeFile(h.qaFile(), file));
        QVERIFY(h.login(phone));
        h.store->flushFiles();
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

private:
    static QList<QAEntry> stored(const StoreHarness &h)
    {
        return QAEntry::listFromJsonBytes(readFile(h.qaFile())).value_or(QList<QAEntry>{});
    }
};

QTEST_MAIN(TestCoreQAOperations)
#include "tst_core_qaoperations.moc"
