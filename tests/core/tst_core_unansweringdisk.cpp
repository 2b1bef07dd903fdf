// A disk that stops answering (a hung network share): the account's files
// are linked onto a FUSE mount whose reads of one file wait until the test
// lets them go. The window's thread keeps answering, the other files are
// still loaded and saved, and the store's end (the quit) does not wait for
// the read; once the read returns, nothing runs against the store that went.
#include "CoreTestSupport.h"
#include "HoldingMount.h"
#include "QAListFile.h"
#include "UnconfirmedChanges.h"

#include <QTimer>
#include <QtTest>

namespace {

const QString phone = QStringLiteral("13800000091");

// The longest pause of the main thread's event loop while it runs.
class LoopGaps
{
public:
    LoopGaps()
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start();
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

QStringList questions(const QList<QAEntry> &entries)
{
    QStringList out;
    for (const QAEntry &e : entries)
        out << e.question;
    return out;
}

QStringList questionsInFile(const QString &path)
{
    return questions(QAEntry::listFromJsonBytes(readFile(path)).value_or(QList<QAEntry>{}));
}

QStringList titlesInFile(const QString &path)
{
    return titles(ClipboardItem::listFromJsonBytes(readFile(path)).value_or(QList<ClipboardItem>{}));
}

} // namespace

class TestUnansweringDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFileThatDoesNotAnswerHoldsUpOnlyItself_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("the Q&A list") << "qa-entries.json";
        QTest::newRow("the history") << "clipboard-items.json";
        QTest::newRow("the record of unconfirmed changes") << UnconfirmedChanges::fileName();
    }
    void aFileThatDoesNotAnswerHoldsUpOnlyItself()
    {
        QFETCH(QString, held);
        HoldingMount mount(15000);
        const QString why = mount.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no FUSE mount: ") + why));

        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        h.store->flushFiles();
        const QMap<QString, QByteArray> files{
            {QStringLiteral("clipboard-items.json"), ClipboardItem::listToJsonBytes({textItem(QStringLiteral("kept"))})},
            {QStringLiteral("qa-entries.json"),
             QAEntry::listToJsonBytes({QAEntry(QStringLiteral("own question"), QStringLiteral("own answer"))})},
            {UnconfirmedChanges::fileName(), QByteArray(R"({"added":[],"edited":[],"deleted":[]})")},
        };
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString local = h.accountDir() + QLatin1Char('/') + it.key();
            if (it.key() == held)
                QVERIFY(mount.put(held, it.value()) && mount.hold(held) && mount.linkTo(held, local));
            else
                QVERIFY(writeFile(local, it.value()));
        }
        const QString historyFile = h.historyFile();
        const QString qaFile = h.qaFile();

        LoopGaps gaps;
        QVERIFY(h.login(phone, false)); // the reload reads the files again
        ClipboardStore &store = *h.store;
        if (held == QLatin1String("qa-entries.json")) {
            // The history comes in and copies reach its file; the list waits.
            QTRY_COMPARE(titles(store.items()), QStringList{"kept"});
            QVERIFY(h.copyText(QStringLiteral("copied")));
            QTRY_COMPARE(titlesInFile(historyFile), QStringList({"copied", "kept"}));
            QCOMPARE(store.qaEntries(), QList<QAEntry>{});
        } else {
            // The Q&A list comes in and its edits reach its file; the history waits.
            QTRY_COMPARE(questions(store.qaEntries()), QStringList{"own question"});
            store.saveQA(QAEntry(QStringLiteral("new question"), QStringLiteral("new answer")));
            QTRY_COMPARE(questionsInFile(qaFile), QStringList({"new question", "own question"}));
            QCOMPARE(store.items(), QList<ClipboardItem>{});
        }
        QTest::qWait(300);
        QVERIFY2(gaps.longest() < 1000, qPrintable(QStringLiteral("the window's thread stood still for %1 ms")
                                                        .arg(gaps.longest())));

        // The quit writes what it can and does not wait for the read.
        QElapsedTimer quitting;
        quitting.start();
        h.store.reset();
        QVERIFY2(quitting.elapsed() < 10000, qPrintable(QStringLiteral("the quit took %1 ms").arg(quitting.elapsed())));
        if (held == QLatin1String("qa-entries.json"))
            QCOMPARE(titlesInFile(historyFile), QStringList({"copied", "kept"}));
        else
            QCOMPARE(questionsInFile(qaFile), QStringList({"new question", "own question"}));

        // The read returns after the store has gone: what it brings goes nowhere.
        mount.release(held);
        QTest::qWait(500);
        QCOMPARE(titlesInFile(historyFile), held == QLatin1String("qa-entries.json")
                                                ? QStringList({"copied", "kept"})
                                                : QStringList{"kept"});
    }

    // A save whose write stops half-way is given up at the quit and leaves
    // its temporary file; the next start removes it before it reads the
    // list, and the given-up change is not in the file.
    void aSaveGivenUpAtTheQuitLeavesNothingAfterTheNextStart()
    {
        HoldingMount mount(30000);
        const QString why = mount.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no FUSE mount: ") + why));

        // Three entries of 1.5 MB: the first two are loaded, the save copies
        // the third from the file after writing the list.
        QList<QAEntry> entries;
        for (int i = 0; i < 3; ++i)
            entries.append(QAEntry(QStringLiteral("问题%1").arg(i), QString(int(QAListFile::maxBytes / 8), u'答')));
        const QByteArray file = QAEntry::listToJsonBytes(entries);
        const QString qa = QStringLiteral("qa-entries.json");

        StoreHarness h;
        QVERIFY(h.startSignedIn(phone));
        h.store->flushFiles();
        // The whole account's folder lies on the mount.
        const QString folder = h.accountDir();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(mount.put(qa, file));
        QVERIFY(QFile::link(mount.mountPoint(), folder));
        const auto others = [&] {
            QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            names.removeOne(qa);
            names.removeOne(QStringLiteral("clipboard-items.json"));
            names.removeOne(UnconfirmedChanges::fileName());
            return names;
        };
        QVERIFY(h.login(phone));
        QCOMPARE(questions(h.store->qaEntries()), questions(entries.mid(0, 2)));

        // The copy of the third entry does not get its read.
        QVERIFY(mount.hold(qa));
        h.store->saveQA(QAEntry(QStringLiteral("given up"), QStringLiteral("answer")));
        QTRY_COMPARE(others().size(), 1);
        const QString left = others().constFirst();
        h.store.reset(); // gives the save up
        QCOMPARE(others(), QStringList{left});

        // The next start, while the list's read still waits. (The mount
        // keeps a removed file that is still open under a name of its own
        // until it is closed.)
        h.auth.reset();
        h.storeToken(phone);
        h.start();
        QTRY_VERIFY(h.auth->currentUser().has_value());
        QTRY_VERIFY(!others().contains(left));

        mount.release(qa);
        QVERIFY(h.settle());
        QCOMPARE(questions(h.store->qaEntries()), questions(entries.mid(0, 2)));
        QCOMPARE(h.store->qaEntriesLeftInFile(), 1);
        QCOMPARE(readFile(h.qaFile()), file);
        // The given-up save comes to its end too, and leaves nothing.
        QTRY_COMPARE(others(), QStringList());
        QCOMPARE(readFile(h.qaFile()), file);
    }
};

QTEST_MAIN(TestUnansweringDisk)
#include "tst_core_unansweringdisk.moc"
