// The store's operations behind the pages' buttons and the keyboard: the
// calculator's published state and keys, the Q&A import and export through
// the file chooser, and the import of the earlier product's history.
#include "CoreTestSupport.h"
#include "FakeFileChooser.h"
#include "LegacyHistoryImport.h"
#include "LegacyTabWriter.h"
#include "QAImport.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {
// The tests sign in as phoneA; phoneB serves only to switch to a second account while the store is
// running.
const QString phoneA = QStringLiteral("13800138001");
const QString phoneB = QStringLiteral("13800138002");
// The legacy tests hard-code what this tab holds: 13 entries, 3 of them images, one titled "dated
// entry" and the first reading "  hello world ". Exchanging the file means changing those
// expectations together.
const QString realTab = QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat");
// This is the question of the first entry a freshly signed-in account holds, and both import
// fixtures contain it too. That overlap is what lets the import tests see an existing entry being
// replaced.
const QString refundQuestion = QStringLiteral("怎么申请退款？");
const QString sampleAnswer = QStringLiteral("请提供订单号和商品照片，我们核实后为你处理。");
// There is no line break at the end. The exported template must equal these bytes exactly, and an
// exported list is this, one '\n' and the rows, so a trailing newline here would fail both.
const QByteArray csvHeader = "问题,答案,别名,关键词,分类,备注,是否启用";

// An empty name yields the folder itself, which the "a folder" row of the failing imports relies
// on.
QString qaFixture(const QString &name)
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR "/qa/") + name;
}

QStringList questions(const QList<QAEntry> &entries)
{
    QStringList out;
    for (const QAEntry &e : entries)
        out << e.question;
    return out;
}

// The list runs newest first: the time is taken once and each item is dated one second before its
// predecessor. numbered("cloud ", 2) gives "cloud 0" at now and "cloud 1" at now minus 1 s, so
// sorting by creation time has one definite result.
QList<ClipboardItem> numbered(const QString &prefix, int count)
{
    QList<ClipboardItem> items;
    const QDateTime at = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        items.append(textItem(prefix + QString::number(i), at.addSecs(-i)));
    return items;
}

// The store keeps its calculator state between calls, so a second press() continues where the
// first one stopped.
void press(StoreHarness &h, const QStringList &keys)
{
    for (const QString &key : keys)
        h.store->calculatorInput(key);
}

// Unlike storedTitles(), this asks for no flush, so callers also check that the file was already
// written when the transfer ended. A missing or unreadable file comes back as an empty list.
QList<QAEntry> storedQA(const StoreHarness &h)
{
    return QAEntry::listFromJsonBytes(readFile(h.qaFile())).value_or(QList<QAEntry>{});
}

// What the history file holds once the saves asked for are written.
QStringList storedTitles(const StoreHarness &h)
{
    h.store->flushFiles();
    return titles(ClipboardItem::listFromJsonBytes(readFile(h.historyFile())).value_or(QList<ClipboardItem>{}));
}

// The calculator's notifications in the order they came.
struct CalculatorSignals
{
    // All three signals append to one list because separate spies would lose their relative order.
    // The lambdas capture this, so context is the receiver: its destruction drops the connections
    // together with the struct. The QObject member also prevents copying, which would leave the
    // captured pointer aimed at the wrong object.
    explicit CalculatorSignals(ClipboardStore *store)
    {
        QObject::connect(store, &ClipboardStore::calculatorDisplayChanged, &context, [this] { fired << "display"; });
        QObject::connect(store, &ClipboardStore::calculatorExpressionChanged, &context,
                         [this] { fired << "expression"; });
        QObject::connect(store, &ClipboardStore::calculatorHistoryChanged, &context, [this] { fired << "history"; });
    }
    QObject context;
    QStringList fired;
};

// A plain window that records the keys it receives.
class KeyWindow : public QWindow
{
public:
    // Only keys that nothing intercepted on the way arrive here, so an empty list after a click
    // means the store took the key.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// none means the store is never given a gate, which is a different case from closed, a gate that
// answers false.
enum class Gate { none, open, closed };
} // namespace

// The data table's addColumn and QFETCH need the type known to Qt's meta-type system. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Gate)

class TestStoreOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. An import reads a file at
    // the default location without asking the chooser, so a leftover one would upset the tests
    // that count chooser calls or expect nothing to be read.
    void init()
    {
        QFile::remove(LegacyHistoryImport::defaultLocation());
    }

    // --- calculator

    void calculatorPublishesEachAssignment_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("history");
        // Holds the notifications of the final key alone, in order; the other columns describe the
        // state after all the keys.
        QTest::addColumn<QStringList>("lastKeyFired");

        QTest::newRow("digit") << QStringList{"7"} << "7" << "" << QStringList{} << QStringList{"display"};
        // The operator leaves the display on the first operand; only the expression moves on.
        QTest::newRow("operator") << QStringList{"2", "+"} << "2" << "2 +" << QStringList{}
                                  << QStringList{"expression"};
        QTest::newRow("operand") << QStringList{"2", "+", "5"} << "5" << "2 + 5" << QStringList{}
                                 << QStringList{"display", "expression"};
        // Without a second operand, equals uses the displayed number again: 5 + 5 = 10. The
        // expression and the history are announced before the display, so a listener on the
        // display already finds the other two updated.
        QTest::newRow("equals") << QStringList{"5", "+", "="} << "10" << "5 + 5 =" << QStringList{"5 + 5 = 10"}
                                << QStringList{"expression", "history", "display"};
        // Dividing by zero yields 0 rather than an error text, and it is logged in the history
        // like any other result.
        QTest::newRow("division by zero") << QStringList{"8", "÷", "0", "="} << "0" << "8 ÷ 0 ="
                                          << QStringList{"8 ÷ 0 = 0"}
                                          << QStringList{"expression", "history", "display"};
        // Notifications follow assignments, not changes of value: the display was "0" and the
        // expression empty before, yet both fire.
        QTest::newRow("AC at start notifies unchanged values") << QStringList{"AC"} << "0" << "" << QStringList{}
                                                               << QStringList{"display", "expression"};
        // The key's text must match exactly. An ASCII hyphen is ignored, so the display keeps its
        // 1, no expression starts and nothing fires.
        QTest::newRow("hyphen is no key") << QStringList{"1", "-"} << "1" << "" << QStringList{} << QStringList{};
        // A result can't be edited digit by digit: after 1 + 1 = 2 the backspace changes nothing
        // and fires nothing.
        QTest::newRow("backspace after equals") << QStringList{"1", "+", "1", "=", "⌫"} << "2" << "1 + 1 ="
                                                << QStringList{"1 + 1 = 2"} << QStringList{};
        // The sign key does act on a result: 5 becomes -5 and the finished expression is cleared,
        // while the history line stays.
        QTest::newRow("sign change after equals") << QStringList{"2", "+", "3", "=", "±"} << "-5" << ""
                                                  << QStringList{"2 + 3 = 5"}
                                                  << QStringList{"display", "expression"};
        // With no operation pending, percent divides the display by 100: 50 becomes 0.5.
        QTest::newRow("percent") << QStringList{"5", "0", "%"} << "0.5" << "" << QStringList{}
                                 << QStringList{"display"};
    }

    void calculatorPublishesEachAssignment()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        QFETCH(QString, expression);
        QFETCH(QStringList, history);
        QFETCH(QStringList, lastKeyFired);

        StoreHarness h;
        h.start();
        // Stops one short of the end: for 2, +, 5 it sends 2 and +, so the spy created afterwards
        // hears the 5 alone. Each row needs at least one key, because last() on an empty list is
        // not allowed.
        for (qsizetype i = 0; i + 1 < keys.size(); ++i)
            h.store->calculatorInput(keys.at(i));
        CalculatorSignals spy(h.store.get());
        h.store->calculatorInput(keys.last());
        QCOMPARE(spy.fired, lastKeyFired);
        QCOMPARE(h.store->calculatorDisplay(), display);
        QCOMPARE(h.store->calculatorExpression(), expression);
        QCOMPARE(h.store->calculatorHistory(), history);
    }

    void assignedHistoryIsWhatTheNextEvaluationExtends()
    {
        StoreHarness h;
        h.start();
        press(h, {"1", "+", "1", "="});
        CalculatorSignals spy(h.store.get());
        // Assigning from outside fires the history signal once and must replace the list the
        // calculator itself works on. If only the published copy changed, "1 + 1 = 2" would return
        // with the next evaluation.
        h.store->setCalculatorHistory({});
        QCOMPARE(spy.fired, QStringList{"history"});
        QVERIFY(h.store->calculatorHistory().isEmpty());
        press(h, {"2", "+", "2", "="});
        QCOMPARE(h.store->calculatorHistory(), QStringList{"2 + 2 = 4"});

        // A full history: the next line pushes out the oldest.
        QStringList full;
        for (int i = 0; i < 30; ++i)
            full << QStringLiteral("line %1").arg(i);
        h.store->setCalculatorHistory(full);
        press(h, {"3", "×", "3", "="});
        QCOMPARE(h.store->calculatorHistory().size(), 30);
        QCOMPARE(h.store->calculatorHistory().first(), QStringLiteral("3 × 3 = 9"));
        QCOMPARE(h.store->calculatorHistory().last(), QStringLiteral("line 28"));
    }

    void calculatorOutlivesAccountChanges()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        // Leaves every part of the state in use: a history line from 1 + 2, a displayed 4 and a
        // multiplication waiting for its second operand.
        press(h, {"1", "+", "2", "=", "4", "×"});
        // Attached after the keys, so anything it records comes from the sign-out or the sign-in.
        CalculatorSignals spy(h.store.get());

        h.auth->logout();
        QVERIFY(h.settle());
        QVERIFY(!h.auth->currentUser());
        QVERIFY(h.login(phoneB));
        QVERIFY(spy.fired.isEmpty()); // reloads leave the calculator alone
        QCOMPARE(h.store->calculatorDisplay(), QStringLiteral("4"));
        QCOMPARE(h.store->calculatorExpression(), QStringLiteral("4 ×"));
        QCOMPARE(h.store->calculatorHistory(), QStringList{"1 + 2 = 3"});

        // The pending operation survived as well.
        h.store->calculatorInput(QStringLiteral("2"));
        h.store->calculatorInput(QStringLiteral("="));
        QCOMPARE(h.store->calculatorDisplay(), QStringLiteral("8"));
        // The 8 proves that both the first operand and the operator were kept, and the new line
        // goes in front of the one made under the previous account.
        QCOMPARE(h.store->calculatorHistory(), (QStringList{"4 × 2 = 8", "1 + 2 = 3"}));
    }

    void keyboardReachesTheCalculator_data()
    {
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<Gate>("gate");
        QTest::addColumn<bool>("taken");
        // Both conditions must hold: the calculator page is selected and a gate exists that
        // answers true. A store without a gate behaves as if it were closed.
        QTest::newRow("calculator, gate open") << SidebarSection::calculator << Gate::open << true;
        QTest::newRow("calculator, gate closed") << SidebarSection::calculator << Gate::closed << false;
        QTest::newRow("calculator, no gate") << SidebarSection::calculator << Gate::none << false;
        QTest::newRow("other page, gate open") << SidebarSection::questionAnswers << Gate::open << false;
    }

    void keyboardReachesTheCalculator()
    {
        QFETCH(SidebarSection, section);
        QFETCH(Gate, gate);
        QFETCH(bool, taken);

        StoreHarness h;
        h.start(); // signed out: whether that matters is the gate's business
        h.store->setSelectedSection(section);
        // For Gate::none the setter is not called at all, so the store's own default is what gets
        // tested.
        if (gate != Gate::none)
            h.store->setCalculatorGate([gate] { return gate == Gate::open; });
        KeyWindow window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The keyboard's asterisk and Return have to be translated to the calculator's × and =,
        // which gives 7 × 2 = 14.
        const QList<int> keys{Qt::Key_7, Qt::Key_Asterisk, Qt::Key_2, Qt::Key_Return};
        for (const int key : keys)
            QTest::keyClick(&window, Qt::Key(key));
        if (taken) {
            // Taking a key means consuming it: a key that reached both the calculator and the
            // window would fail here.
            QVERIFY(window.keys.isEmpty());
            QCOMPARE(h.store->calculatorDisplay(), QStringLiteral("14"));
            QCOMPARE(h.store->calculatorHistory(), QStringList{"7 × 2 = 14"});
        } else {
            // Keys that are not taken must reach the window complete and in order, and must leave
            // no trace in the calculator.
            QCOMPARE(window.keys, keys);
            QCOMPARE(h.store->calculatorDisplay(), QStringLiteral("0"));
        }
    }

    void keyboardMonitorEndsWithTheStore()
    {
        StoreHarness h;
        h.start();
        h.store->setSelectedSection(SidebarSection::calculator);
        h.store->setCalculatorGate([] { return true; });
        KeyWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // First shows that the store does take the key in this setup. The same click after the
        // store is gone then differs in one thing only.
        QTest::keyClick(&window, Qt::Key_5);
        QVERIFY(window.keys.isEmpty());

        // Destroys the store while the window and the application live on. Whatever listens for
        // keys has to go with it, or the next click would call into a deleted object.
        h.store.reset();
        QTest::keyClick(&window, Qt::Key_5);
        QCOMPARE(window.keys, QList<int>{Qt::Key_5});
    }

    // --- Q&A import and export

    void importMergesStoresAndRecognisesAgain_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("refundAnswer");
        QTest::addColumn<QString>("refundId"); // empty: a fresh one

        // A spreadsheet row carries no id, so the replaced refund entry gets a new one. It keeps
        // the first place, and the other two questions follow it.
        QTest::newRow("csv") << qaFixture("spreadsheet.csv")
                             << QStringList{refundQuestion, "发货要多久？", "Where is my order?"}
                             << QStringLiteral("在订单页点击\"申请退款\"，选择原因后提交。") << QString();
        // Here the file brings its own id, which the stored entry must take over unchanged.
        QTest::newRow("json") << qaFixture("entries.json") << QStringList{refundQuestion, "营业时间"}
                              << QStringLiteral("联系客服。") << QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    }

    void importMergesStoresAndRecognisesAgain()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, questions);
        QFETCH(QString, refundAnswer);
        QFETCH(QString, refundId);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        FakeFileChooser chooser;
        chooser.openResult = file;
        h.store->setFileChooser(&chooser);
        // A question has to be entered before the import, otherwise there would be no shown answer
        // to recognise again from the new entries.
        h.store->setQAQuestion(refundQuestion);
        QCOMPARE(h.store->qaAnswer(), sampleAnswer);
        const QUuid sampleId = h.store->qaEntries().first().id;
        QSignalSpy entriesChanged(h.store.get(), &ClipboardStore::qaEntriesChanged);

        h.store->importQA();
        // The import goes on after importQA() returns; the transfer flag turning false is the sign
        // that its results can be checked.
        QTRY_VERIFY(!h.store->isTransferringQA());
        QCOMPARE(chooser.openCalls, 1);
        QCOMPARE(chooser.lastNameFilters, QAImport::nameFilters());
        // One notification for the whole merge, however many entries the file brings.
        QCOMPARE(entriesChanged.count(), 1);
        // The fetched column hides the helper of the same name, so the leading :: is needed to
        // reach the function.
        QCOMPARE(::questions(h.store->qaEntries()), questions);
        QCOMPARE(h.store->qaAnswer(), refundAnswer);
        const QUuid id = h.store->qaEntries().first().id;
        if (refundId.isEmpty())
            QVERIFY(id != sampleId);
        else
            QCOMPARE(PlainJson::uuidText(id), refundId);
        // Compares whole entries, ids included, so the file and the list in memory can't have been
        // given different fresh ids.
        QCOMPARE(storedQA(h), h.store->qaEntries());
    }

    void importThatReadsNothingChangesNothing_data()
    {
        QTest::addColumn<bool>("withChooser");
        // An optional without a value is a cancelled panel; one holding a null string is a panel
        // that was confirmed but named no file.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << true << std::optional<QString>();
        QTest::newRow("confirmed without a file") << true << std::optional<QString>(QString());
        QTest::newRow("missing file") << true << std::optional<QString>(qaFixture("missing.csv"));
        QTest::newRow("a folder") << true << std::optional<QString>(qaFixture(QString()));
        // The file named here is a good one, so the missing chooser is the only reason for nothing
        // to happen.
        QTest::newRow("no chooser") << false << std::optional<QString>(qaFixture("spreadsheet.csv"));
    }

    void importThatReadsNothingChangesNothing()
    {
        QFETCH(bool, withChooser);
        QFETCH(std::optional<QString>, answer);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        FakeFileChooser chooser;
        chooser.openResult = answer;
        if (withChooser)
            h.store->setFileChooser(&chooser);
        h.store->setQAQuestion(refundQuestion);
        const QList<QAEntry> before = h.store->qaEntries();
        // The raw bytes are kept, so a save that wrote the same entries in a different form would
        // be noticed too.
        const QByteArray stored = readFile(h.qaFile());
        QSignalSpy entriesChanged(h.store.get(), &ClipboardStore::qaEntriesChanged);
        QSignalSpy answerChanged(h.store.get(), &ClipboardStore::qaAnswerChanged);

        h.store->importQA();
        QTRY_VERIFY(!h.store->isTransferringQA());
        // The chooser is asked once even when its answer turns out to be unusable.
        QCOMPARE(chooser.openCalls, withChooser ? 1 : 0);
        QCOMPARE(h.store->qaEntries(), before);
        QCOMPARE(entriesChanged.count(), 0);
        QCOMPARE(answerChanged.count(), 0);
        QCOMPARE(readFile(h.qaFile()), stored);
    }

    // A header without rows is a successful read of zero entries, unlike the cases above. The
    // store therefore goes through its saving and recognising steps although the list stays the
    // same.
    void templateImportStoresAndRecognisesAgain()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("template.csv"));
        QVERIFY(writeFile(path, csvHeader));
        FakeFileChooser chooser;
        chooser.openResult = path;
        h.store->setFileChooser(&chooser);
        const QList<QAEntry> before = h.store->qaEntries();
        // With the file gone, finding the entries in it afterwards proves that this import wrote
        // them.
        QVERIFY(QFile::remove(h.qaFile()));
        QSignalSpy entriesChanged(h.store.get(), &ClipboardStore::qaEntriesChanged);
        QSignalSpy answerChanged(h.store.get(), &ClipboardStore::qaAnswerChanged);

        h.store->importQA();
        QTRY_VERIFY(!h.store->isTransferringQA());
        QCOMPARE(h.store->qaEntries(), before);
        // The two signals part here: the unchanged list is not announced, but recognising again
        // does announce the answer.
        QCOMPARE(entriesChanged.count(), 0);
        QVERIFY(answerChanged.count() > 0);
        QCOMPARE(storedQA(h), before);
    }

    void exportWritesTheChosenFile_data()
    {
        QTest::addColumn<bool>("asTemplate");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QByteArray>("bytes");
        // The seven quoted fields follow csvHeader's order. Aliases and keywords are joined with
        // |, an empty remark is still written as "", and 是 marks the entry as enabled.
        const QByteArray sampleRow =
            R"("怎么申请退款？","请提供订单号和商品照片，我们核实后为你处理。","如何退款|我要退款","退款|售后","售后","","是")";
        QTest::newRow("list") << false << true << "Mirelo问答.csv" << csvHeader + '\n' + sampleRow;
        QTest::newRow("template") << true << true << "问答导入模板.csv" << csvHeader;
        // The name is offered before the user cancels, so it is checked here as well; the empty
        // bytes stand for a file that was never made.
        QTest::newRow("cancelled") << false << false << "Mirelo问答.csv" << QByteArray();
    }

    void exportWritesTheChosenFile()
    {
        QFETCH(bool, asTemplate);
        QFETCH(bool, confirmed);
        QFETCH(QString, defaultName);
        QFETCH(QByteArray, bytes);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        FakeFileChooser chooser;
        // Left unset in the cancelled row: the chooser is still asked once, but no file may
        // appear.
        if (confirmed)
            chooser.saveResult = path;
        h.store->setFileChooser(&chooser);
        QSignalSpy entriesChanged(h.store.get(), &ClipboardStore::qaEntriesChanged);

        h.store->exportQA(asTemplate);
        QTRY_VERIFY(!h.store->isTransferringQA());
        QCOMPARE(chooser.saveCalls, 1);
        QCOMPARE(chooser.lastDefaultName, defaultName);
        QCOMPARE(QFileInfo::exists(path), confirmed);
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(entriesChanged.count(), 0);
    }

    void exportedListComesBackWhole()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        // Chosen to strain the CSV format: the answer holds a comma, a line break and double
        // quotes, there are two aliases, and the entry is disabled. A reader that splits at every
        // line break or comma would fail.
        h.store->saveQA(QAEntry(QStringLiteral("营业时间"), QStringLiteral("周一至周五, 9:00-18:00\n周末 \"休息\""),
                                QStringLiteral("几点上班|几点下班"), QStringLiteral("时间"), QString(),
                                QStringLiteral("备注"), false));
        const QList<QAEntry> before = h.store->qaEntries();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Mirelo问答.csv"));
        FakeFileChooser chooser;
        // Saving and opening use the same path, so the second transfer reads exactly what the
        // first one wrote.
        chooser.saveResult = path;
        chooser.openResult = path;
        h.store->setFileChooser(&chooser);

        h.store->exportQA();
        QTRY_VERIFY(!h.store->isTransferringQA());
        h.store->importQA();
        QTRY_VERIFY(!h.store->isTransferringQA());
        const QList<QAEntry> after = h.store->qaEntries();
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            // Works on a copy that takes over the new id, so that the comparison below covers
            // every other field of the entry.
            QAEntry expected = before.at(i);
            QVERIFY(after.at(i).id != expected.id); // each line became a new entry in the old one's place
            expected.id = after.at(i).id;
            QCOMPARE(after.at(i), expected);
        }
    }

    // --- legacy history import

    void legacyImportAddsSavesAndUploads()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("already here")));
        QVERIFY(h.settle());
        // Waits until the copied text has been uploaded; clearing the log after that ensures that
        // later uploads found in it belong to the import.
        QTRY_COMPARE(h.lastPutItems().size(), 1);
        h.cloud->clearReceivedRequests();
        FakeFileChooser chooser;
        chooser.openResult = realTab;
        h.store->setFileChooser(&chooser);
        QSignalSpy itemsChanged(h.store.get(), &ClipboardStore::itemsChanged);
        QSignalSpy messageChanged(h.store.get(), &ClipboardStore::migrationMessageChanged);

        h.store->importLegacyCopyQ();
        QCOMPARE(chooser.openCalls, 1);
        QCOMPARE(chooser.lastNameFilters, LegacyHistoryImport::nameFilters());
        // The import is complete when the call returns, so nothing is waited for, and the 13
        // entries cause a single notification.
        QCOMPARE(itemsChanged.count(), 1);
        QCOMPARE(messageChanged.count(), 1);
        QCOMPARE(h.store->migrationMessage(), QStringLiteral("已导入 13 条旧版记录（跳过重复 0 条）"));
        const QList<ClipboardItem> items = h.store->items();
        // 13 imported entries and the copied one make 14. The imported ones go in front in one
        // block, which leaves "already here" last.
        QCOMPARE(items.size(), 14);
        QCOMPARE(items.first().text(), QStringLiteral("  hello world "));
        QCOMPARE(items.last().text(), QStringLiteral("already here"));
        int images = 0;
        for (const ClipboardItem &item : items) {
            if (item.kind() != ClipKind::image)
                continue;
            ++images;
            // Image data has to end up in files under this account's own folder, so the entries
            // don't depend on the legacy file afterwards.
            QVERIFY(item.imagePath()->startsWith(h.accountDir() + QStringLiteral("/images/")));
            QVERIFY(QFileInfo(*item.imagePath()).size() > 0);
        }
        QCOMPARE(images, 3);
        // Checks the history file right after asking for the pending saves; the upload has a delay
        // of its own, hence the waiting comparison that follows.
        QCOMPARE(storedTitles(h), titles(items));
        QTRY_COMPARE(titles(h.lastPutItems()), titles(items));

        // Again: the texts and links are known now, the images come again.
        h.store->importLegacyCopyQ();
        // Of the 13 entries, 10 match known texts and links and are skipped. The 3 images are
        // added a second time, so the list grows from 14 to 17.
        QCOMPARE(h.store->migrationMessage(), QStringLiteral("已导入 3 条旧版记录（跳过重复 10 条）"));
        QCOMPARE(h.store->items().size(), 17);
        // Skipped duplicates must not move or alter what is there: behind the 3 new images the
        // earlier 14 are the same, in the same order.
        QCOMPARE(h.store->items().mid(3), items);
    }

    // A legacy time far from now is kept in a form the history file and the
    // cloud read back: after a restart the entries are all there.
    void legacyImportOfFarDatesSurvivesARestart()
    {
        QTemporaryDir dir;
        const QString tab = dir.filePath(QStringLiteral("far.dat"));
        // Builds an item with a text and its creation time, the latter as a number written in
        // text, so that even values no integer type could hold can be put in the file.
        const auto row = [](const QByteArray &text, const QByteArray &createdAt) {
            return LegacyTabWriter::Item{{QStringLiteral("text/plain"), text},
                                         {QStringLiteral("application/x-copyq-private-created-at"), createdAt}};
        };
        // 8.9e18 still fits a signed 64-bit integer, whose limit is about 9.22e18, while 1e300 and
        // -1e300 lie far outside on either side. The ordinary last row shows that the odd ones
        // don't spoil their neighbours.
        QVERIFY(writeFile(tab, LegacyTabWriter::write({row("near the end", "8.9e18"), row("beyond", "1e300"),
                                                       row("before", "-1e300"), row("now", "1700000000000")},
                                                      LegacyTabWriter::Layout::current)));
        const QStringList imported = {"near the end", "beyond", "before", "now"};
        {
            StoreHarness h;
            QVERIFY(h.startSignedIn(phoneA));
            FakeFileChooser chooser;
            chooser.openResult = tab;
            h.store->setFileChooser(&chooser);
            h.store->importLegacyCopyQ();
            // The list keeps the file's order at import, not the order of the dates: "before"
            // stands ahead of "now".
            QCOMPARE(titles(h.store->items()), imported);
            QTRY_COMPARE(titles(h.lastPutItems()), imported);

            // A restart reads the history file, then the cloud's copy of it.
            QVERIFY(h.settle());
            // The old store goes first, so two stores never work on the same files at once. The
            // settle before it lets the outstanding work finish, and the new store gets the same
            // account, settings and data folder.
            h.store.reset();
            h.store = std::make_unique<ClipboardStore>(*h.auth, h.clipboard, h.workspace, h.settings, h.dataDir.path());
            QVERIFY(h.settle());
            QCOMPARE(titles(h.store->items()), imported);
            // A history file that can't be read would leave a file with this name pattern behind;
            // none may exist after the restart.
            QVERIFY(QDir(h.accountDir()).entryList({"*.unreadable-*"}).isEmpty());
            // The cloud's copy has to parse as a whole, because a date written in a form the
            // reader rejects would fail here.
            QVERIFY(ClipboardItem::listFromJson(*h.cloud->clipboardItems(phoneA)));
        }
    }

    void legacyDefaultFileNeedsNoPanel()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(writeFile(LegacyHistoryImport::defaultLocation(), readFile(realTab)));
        h.store->importLegacyCopyQ(); // no chooser at all
        // Removed before the checks, because a failing QCOMPARE leaves the function at once.
        QFile::remove(LegacyHistoryImport::defaultLocation());
        QCOMPARE(h.store->items().size(), 13);
        QCOMPARE(h.store->migrationMessage(), QStringLiteral("已导入 13 条旧版记录（跳过重复 0 条）"));
    }

    void legacyImportThatReadsNothing_data()
    {
        QTest::addColumn<bool>("withChooser");
        QTest::addColumn<std::optional<QString>>("answer"); // "@text": a text file made here
        QTest::addColumn<QString>("message");               // the start of it; null: unchanged
        // The message must be a null string, not just an empty one, since the test tells
        // "unchanged" from "failed" by isNull().
        QTest::newRow("cancelled") << true << std::optional<QString>() << QString();
        QTest::newRow("confirmed without a file") << true << std::optional<QString>(QString()) << QString();
        QTest::newRow("no chooser") << false << std::optional<QString>(realTab) << QString();
        // The real path lies in a temporary folder that exists only while the test runs, so the
        // row carries a marker that is exchanged there.
        QTest::newRow("text file") << true << std::optional<QString>(QStringLiteral("@text"))
                                   << QStringLiteral("导入失败：不是可识别的旧版剪贴板数据文件");
        QTest::newRow("missing file") << true << std::optional<QString>(qaFixture("missing.dat"))
                                      << QStringLiteral("导入失败：文件不存在");
    }

    void legacyImportThatReadsNothing()
    {
        QFETCH(bool, withChooser);
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, message);

        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        QVERIFY(h.copyText(QStringLiteral("already here")));
        QVERIFY(h.settle());
        QTemporaryDir dir;
        // Comparing an optional with a string is false when it holds no value, so the cancelled
        // row passes through untouched.
        if (answer == QStringLiteral("@text")) {
            answer = dir.filePath(QStringLiteral("questions.csv"));
            QVERIFY(writeFile(*answer, "question,answer\nWhere is my order?,Check the tracking page.\n"));
        }
        FakeFileChooser chooser;
        chooser.openResult = answer;
        if (withChooser)
            h.store->setFileChooser(&chooser);
        const QList<ClipboardItem> before = h.store->items();
        const QByteArray stored = readFile(h.historyFile());
        QSignalSpy itemsChanged(h.store.get(), &ClipboardStore::itemsChanged);
        QSignalSpy messageChanged(h.store.get(), &ClipboardStore::migrationMessageChanged);

        h.store->importLegacyCopyQ();
        // Checked without waiting, since the legacy import does its work within the call.
        QCOMPARE(itemsChanged.count(), 0);
        QCOMPARE(h.store->items(), before);
        QCOMPARE(readFile(h.historyFile()), stored);
        if (message.isNull()) {
            // Cancelling is no failure: the message is neither changed nor announced, whereas an
            // unusable file announces its reason once.
            QCOMPARE(messageChanged.count(), 0);
            QCOMPARE(h.store->migrationMessage(), QString());
        } else {
            QCOMPARE(messageChanged.count(), 1);
            QVERIFY2(h.store->migrationMessage().startsWith(message), qPrintable(h.store->migrationMessage()));
            QVERIFY(h.store->migrationMessage().size() > QStringLiteral("导入失败：").size());
        }
    }

    void legacyImportSignedOutIsNotStored()
    {
        StoreHarness h;
        h.start();
        QVERIFY(h.settle());
        QVERIFY(!h.auth->currentUser());
        FakeFileChooser chooser;
        chooser.openResult = realTab;
        h.store->setFileChooser(&chooser);

        h.store->importLegacyCopyQ();
        // The history is taken in memory and reported, but nothing is written or sent.
        QCOMPARE(h.store->items().size(), 13);
        QCOMPARE(h.store->migrationMessage(), QStringLiteral("已导入 13 条旧版记录（跳过重复 0 条）"));
        // Neither a history for the guest nor any account's folder may have come into being
        // through the import.
        QVERIFY(!QFileInfo::exists(h.root() + QStringLiteral("/guest/clipboard-items.json")));
        QVERIFY(!QFileInfo::exists(h.root() + QStringLiteral("/users")));
        QTest::qWait(1200); // past the upload delay
        QCOMPARE(h.requests("PUT"), 0);

        // The next account's reload replaces it all.
        QVERIFY(h.login(phoneA));
        // Signing in must not carry the guest's 13 entries into the account, and the message about
        // them goes as well.
        QVERIFY(h.store->items().isEmpty());
        QCOMPARE(h.store->migrationMessage(), QString());
    }

    // The imported entries join the cloud's by creation time: those the old
    // file gives no time were made at the import, after the cloud's (in the
    // order of the moments each was read); the one it dates long ago goes
    // behind them.
    void legacyImportDuringAPullJoinsByCreationTime()
    {
        StoreHarness h;
        QVERIFY(h.startSignedIn(phoneA));
        h.cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 2)));
        // Set only after the first sign-in, so that the pull of the second one is caught in flight
        // and the import falls between its request and its answer.
        h.http.hold = isPull;
        QVERIFY(h.login(phoneA));
        QCOMPARE(h.http.heldCount(), 1);
        FakeFileChooser chooser;
        chooser.openResult = realTab;
        h.store->setFileChooser(&chooser);

        h.store->importLegacyCopyQ();
        // Taken before the held answer is released, so it lists the imported entries alone.
        const QStringList imported = titles(h.store->items());
        QCOMPARE(imported.size(), 13);
        h.http.releaseAll();
        QVERIFY(h.settle());
        QStringList madeAtImport = imported;
        // removeAll returns how many it took out, so this also checks that exactly one dated entry
        // exists; 12 titles remain.
        QCOMPARE(madeAtImport.removeAll(QStringLiteral("dated entry")), 1);
        const QStringList merged = titles(h.store->items());
        QCOMPARE(merged.size(), imported.size() + 2);
        QStringList front = merged.mid(0, madeAtImport.size());
        // Sorted on both sides because the order among the entries made at the import is not what
        // this test fixes; only that all 12 stand in front.
        front.sort();
        madeAtImport.sort();
        QCOMPARE(front, madeAtImport);
        // Of the 15 merged entries the last 3 remain: the cloud's two, newest first, and then the
        // entry with the old date.
        QCOMPARE(merged.mid(madeAtImport.size()), QStringList({"cloud 0", "cloud 1", "dated entry"}));
        QCOMPARE(storedTitles(h), titles(h.store->items()));
        // The merged list must also travel back, so the cloud ends up with all 15 entries and not
        // just its own 2.
        QTRY_COMPARE(titles(*h.cloud->clipboardItems(phoneA)), titles(h.store->items()));
    }
};

// The macro also creates the Qt application object that the windows and key events above need. The
// moc include below is required because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(TestStoreOperations)
#include "tst_core_storeoperations.moc"
