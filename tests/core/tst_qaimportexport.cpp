/*
 * Checks how Q&A entries travel between files and the store's list. Some tests call QACsvCodec,
 * QAImport and QAExport directly to choose, decode, encode, write and merge. The others take the
 * whole path through a StoreHarness: importQA() or exportQA() starts the work in the background,
 * isTransferringQA() stays true until the result has arrived, and qaTransferMessage() then holds a
 * message or nothing. After an accepted import, the list and its file on disk must agree. HeldPool
 * and a gate on the file thread stretch the time in between, so that an edit, a sign-out or a load
 * can fall into it.
 */
#include "CoreTestSupport.h"
#include "FakeFileChooser.h"
#include "QACsvCodec.h"
#include "QAExport.h"
#include "QAImport.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entries = QList<QAEntry>;

// The seven exported fields of an entry, for comparisons that ignore the id.
QStringList fields(const QAEntry &e)
{
    // Enabled is spelled the way the CSV spells it, so expected rows can be written as they stand
    // in a file.
    return {e.question, e.answer, e.aliases, e.keywords, e.category, e.note,
            e.enabled ? QStringLiteral("是") : QStringLiteral("否")};
}

QList<QStringList> fieldsOf(const Entries &entries)
{
    QList<QStringList> result;
    for (const QAEntry &e : entries)
        result.append(fields(e));
    return result;
}

// Asks the same question as sampleQuestion but has an answer of its own, so the two can be told
// apart by their answers.
QAEntry sample()
{
    return QAEntry(QStringLiteral("怎么申请退款？"), QStringLiteral("在订单页点击申请退款。"),
                   QStringLiteral("如何退款|我要退款"), QStringLiteral("退款|售后"));
}

// The answer is derived from the question, so entries made for different questions also differ in
// their answers. The fixed id lets the merge tests follow which entry ended up where.
QAEntry withId(const QString &question, const QUuid &id, bool enabled = true)
{
    return QAEntry(question, QStringLiteral("答：") + question, {}, {}, {}, {}, enabled, id);
}

QString fixture(const QString &name)
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR "/qa/") + name;
}

QStringList questions(const Entries &entries)
{
    QStringList out;
    for (const QAEntry &e : entries)
        out << e.question;
    return out;
}

// The column names in the order the export writes them. It has no line break at its end, so the
// tests put one in front of each row they add.
const QString header = QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用");
// The entry a new account starts with.
const QString sampleQuestion = QStringLiteral("怎么申请退款？");
const QString sampleAnswer = QStringLiteral("请提供订单号和商品照片，我们核实后为你处理。");

// A CSV of `count` short entries "q<first>" ... in order.
QByteArray numberedCsv(int first, int count, const QByteArray &answer = "a")
{
    // The line break goes before a row, not after it, so the text ends without one. With a first
    // number of 10000 and a count of 10 the questions run from q10000 to q10009, which lets a row
    // choose whether two files overlap.
    QByteArray csv = header.toUtf8();
    for (int i = first; i < first + count; ++i)
        csv += "\nq" + QByteArray::number(i) + ',' + answer;
    return csv;
}

QStringList numberedQuestions(int first, int count)
{
    QStringList out;
    for (int i = first; i < first + count; ++i)
        out << QStringLiteral("q%1").arg(i);
    return out;
}

// Occupies every thread of the global pool, so the store's workers wait
// until release(): what the main thread does meanwhile happens before their
// results arrive.
class HeldPool
{
public:
    // Starts as many tasks as the pool has threads. Each one reports that it runs and then blocks
    // at the gate. A task the store starts afterwards finds no free thread and stays queued.
    HeldPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        // Waits until every blocker really runs. Otherwise a worker of the store could still get a
        // thread before the pool is full. It also means that the constructor does not return while
        // other tasks keep pool threads busy.
        m_started.acquire(m_threads);
    }
    // A failing check leaves the test early, and the blockers use the semaphores of this object.
    // They have to be let go before those are destroyed.
    ~HeldPool() { release(); }
    // Lets the workers run, waits for them and delivers what they reported.
    void release()
    {
        // A test that has released the pool itself reaches this again through the destructor, and
        // the second call must do nothing.
        if (std::exchange(m_released, true))
            return;
        m_gate.release(m_threads);
        // This also waits for the queued workers, not just for the blockers. Their results reach
        // the main thread as events, so the event loop has to turn for a moment before a test can
        // look at them.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

const QString phone = QStringLiteral("13800000477");

// Three different fixed ids, so a test can say which entry kept its id and which one got a fresh
// one.
const QUuid idA = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
const QUuid idB = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));
const QUuid idC = QUuid::fromString(QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003"));

} // namespace

class TestQAImportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportWritesHeaderAndQuotedRows();
    void templateIsTheHeaderAlone();
    void roundTripThroughAFile();
    void exportReplacesAFileAtomically();
    void exportCancelled();
    void csvReading_data();
    void csvReading();
    void spreadsheetFile();
    void hostileQuotingStaysLinear();
    void jsonImport();
    void decodingByKind_data();
    void decodingByKind();
    void importThroughTheStore_data();
    void importThroughTheStore();
    void exportThroughTheStore_data();
    void exportThroughTheStore();
    void importMeetsAReloadOrAnEdit_data();
    void importMeetsAReloadOrAnEdit();
    void aTransferWaitsForTheLoad_data();
    void aTransferWaitsForTheLoad();
    void mergeRules_data();
    void mergeRules();
    void mergeGivesCollidingIdsAFreshOne();

private:
    // Shared by the test functions of this class, so each of them has to use file names of its
    // own.
    QTemporaryDir m_dir;
};

void TestQAImportExport::exportWritesHeaderAndQuotedRows()
{
    QAEntry off = sample();
    off.question = QStringLiteral("say \"hi\"");
    off.enabled = false;
    // The header is unquoted while every field of a row is quoted, including the empty ones. A
    // quote inside a field is doubled, and no line break follows the last row.
    const QByteArray expected =
        "问题,答案,别名,关键词,分类,备注,是否启用\n"
        "\"怎么申请退款？\",\"在订单页点击申请退款。\",\"如何退款|我要退款\",\"退款|售后\",\"\",\"\",\"是\"\n"
        "\"say \"\"hi\"\"\",\"在订单页点击申请退款。\",\"如何退款|我要退款\",\"退款|售后\",\"\",\"\",\"否\"";
    QCOMPARE(QACsvCodec::encode({sample(), off}), expected);
    QCOMPARE(QACsvCodec::field(QStringLiteral("")), QStringLiteral("\"\""));
}

void TestQAImportExport::templateIsTheHeaderAlone()
{
    FakeFileChooser chooser;
    const QString path = m_dir.filePath(QStringLiteral("template.csv"));
    chooser.saveResult = path;
    // The flag asks for the template, which changes the suggested file name. The same flag is
    // false for an ordinary export in roundTripThroughAFile().
    QCOMPARE(QAExport::chooseFile(chooser, true), path);
    QCOMPARE(chooser.lastDefaultName, QStringLiteral("问答导入模板.csv"));
    QCOMPARE(chooser.lastNameFilters, QStringList{"逗号分隔文本 (*.csv)"});
    // An empty string reports success; a failure would come back as its message. With no entries
    // to write, the header is what remains.
    QCOMPARE(QAExport::write(path, {}), QString());
    QCOMPARE(readFile(path), QByteArray("问题,答案,别名,关键词,分类,备注,是否启用"));

    // Importing the template adds nothing.
    const QAImport::Read imported = QAImport::readFile(path);
    // At this level a file without entries is not a failure. The notice that it held none comes
    // from the store, as the "template" row of importThroughTheStore_data() shows.
    QCOMPARE(imported.failure, QString());
    QVERIFY(imported.entries.isEmpty());
}

void TestQAImportExport::roundTripThroughAFile()
{
    // The entries hold what could be lost on the way through a CSV: blanks at the ends, commas,
    // quotes single and doubled, four kinds of line break, a field that is one lone quote, and an
    // empty answer.
    const Entries entries{
        sample(),
        QAEntry(QStringLiteral("  padded question  "), QStringLiteral("a, b, and c"), QStringLiteral("x|y"),
                QString(), QStringLiteral("分类"), QStringLiteral("note with \"quotes\" and \"\"pairs\"\""), false),
        QAEntry(QStringLiteral("多行答案"), QStringLiteral("第一行\n第二行\r\n第三行\r第四行\u2028end"),
                QString(), QStringLiteral("换行"), QString(), QStringLiteral("\"")),
        QAEntry(QStringLiteral("\"quoted\""), QStringLiteral(",,,"), QString(), QString(), QString(),
                QStringLiteral("ends with a comma,")),
        QAEntry(QStringLiteral("empty answer"), QString()),
    };

    FakeFileChooser chooser;
    const QString path = m_dir.filePath(QStringLiteral("export.csv"));
    chooser.saveResult = path;
    QCOMPARE(QAExport::chooseFile(chooser, false), path);
    QCOMPARE(chooser.lastDefaultName, QStringLiteral("Mirelo问答.csv"));
    QCOMPARE(QAExport::write(path, entries), QString());
    // The export writes neither a byte-order mark nor a final line break.
    QVERIFY(!readFile(path).startsWith("\xEF\xBB\xBF"));
    QVERIFY(!readFile(path).endsWith('\n'));

    chooser.openResult = path;
    QCOMPARE(QAImport::chooseFile(chooser), path);
    const QAImport::Read imported = QAImport::readFile(path);
    // The fields are compared without the ids, since an entry read from CSV gets a new one.
    QCOMPARE(fieldsOf(imported.entries), fieldsOf(entries));
    QVERIFY(imported.entries.first().id != entries.first().id); // CSV carries no id
    QCOMPARE(chooser.lastNameFilters.first(), QStringLiteral("问答文件 (*.csv *.json)"));
}

void TestQAImportExport::exportReplacesAFileAtomically()
{
    const QString path = m_dir.filePath(QStringLiteral("existing.csv"));
    // The old content is much longer than the new one. If the file were overwritten in place
    // without being cut, 9995 old bytes would follow "short".
    QVERIFY(writeFile(path, QByteArray(10000, 'x')));
    QVERIFY(QAExport::writeFile(path, "short"));
    QCOMPARE(readFile(path), QByteArray("short"));
}

void TestQAImportExport::exportCancelled()
{
    FakeFileChooser chooser;
    // With no answer set, the chooser acts as if the panel was closed. An empty name after
    // confirming has to be treated in the same way. The call count shows that the panel was opened
    // both times.
    QVERIFY(!QAExport::chooseFile(chooser, false));
    chooser.saveResult = QString(); // confirmed without a name
    QVERIFY(!QAExport::chooseFile(chooser, false));
    QCOMPARE(chooser.saveCalls, 2);
}

void TestQAImportExport::csvReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("entries");

    const QString header = QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用");
    using Rows = QList<QStringList>;
    QTest::newRow("empty") << "" << Rows{};
    QTest::newRow("header only") << header << Rows{};
    // Missing columns are filled with empty fields, and an entry without the last column is
    // enabled.
    QTest::newRow("question and answer only") << header + "\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    QTest::newRow("all seven, unquoted") << header + "\nq,a,b|c,d,e,f,否" << Rows{{"q", "a", "b|c", "d", "e", "f", "否"}};
    QTest::newRow("quoted disabled") << header + "\n\"q\",\"a\",\"\",\"\",\"\",\"\",\"否\"" << Rows{{"q", "a", "", "", "", "", "否"}};
    // The last column switches an entry off with exactly one value. An unknown word such as "no"
    // and an empty field both leave it enabled.
    QTest::newRow("anything but 否 enables") << header + "\nq,a,,,,,no\nr,b,,,,,是\ns,c,,,,," << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}, {"s", "c", "", "", "", "", "是"}};
    QTest::newRow("extra fields ignored") << header + "\nq,a,,,,,否,more,fields" << Rows{{"q", "a", "", "", "", "", "否"}};
    // An entry needs at least two fields, so a line without a separating comma is passed over and
    // the next one is read as usual.
    QTest::newRow("line without comma skipped") << header + "\nno comma here\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    // The codec does not judge questions. Dropping the blank ones is left to QAImport::merge().
    QTest::newRow("blank question kept for the merge") << header + "\n  ,a" << Rows{{"  ", "a", "", "", "", "", "是"}};
    QTest::newRow("nothing trimmed") << header + "\n q , a " << Rows{{" q ", " a ", "", "", "", "", "是"}};
    QTest::newRow("CRLF and blank lines") << header + "\r\n\r\nq,a\r\n\r\n\r\nr,b\r\n" << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}};
    // Six different characters end a line here, from the vertical tab to the paragraph separator.
    // The "h" in front is taken as the header, so six entries remain.
    QTest::newRow("every line break") << "h\u000Bq1,a\u000Cq2,a\rq3,a\u0085q4,a\u2028q5,a\u2029q6,a" << Rows{
        {"q1", "a", "", "", "", "", "是"}, {"q2", "a", "", "", "", "", "是"}, {"q3", "a", "", "", "", "", "是"},
        {"q4", "a", "", "", "", "", "是"}, {"q5", "a", "", "", "", "", "是"}, {"q6", "a", "", "", "", "", "是"}};
    QTest::newRow("first line is the header whatever it holds") << "q0,a0\nq1,a1" << Rows{{"q1", "a1", "", "", "", "", "是"}};
    // Empty lines are dropped before the header is chosen. If the first of them were taken as the
    // header, the real header would come out as an entry.
    QTest::newRow("leading empty lines before the header") << "\n\n" + header + "\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    // The first field begins with an empty pair of quotes followed by text, so it is no proper
    // quoted field. Its outer quotes are stripped on both sides, which leaves q. The quote between
    // a and b is not at an end and stays.
    QTest::newRow("outer quotes stripped, inner kept") << header + "\n\"\"q\"\",a\"b,c\"" << Rows{{"q", "a\"b", "c", "", "", "", "是"}};
    QTest::newRow("quote then text is not a quoted field") << header + "\n\"a\"b,c" << Rows{{"a\"b", "c", "", "", "", "", "是"}};
    // The quote has no partner, so it is stripped and its line is split at the comma. The line
    // after it must come out as an entry of its own.
    QTest::newRow("unterminated quote") << header + "\n\"abc,def\nq,a" << Rows{
        {"abc", "def", "", "", "", "", "是"}, {"q", "a", "", "", "", "", "是"}};
    // A stray opening quote whose only close is the file's last character.
    QTest::newRow("stray quote closing at the end") << header + "\n\"退款,联系客服\n发货,三天\n地址,北京\"" << Rows{
        {"退款", "联系客服", "", "", "", "", "是"}, {"发货", "三天", "", "", "", "", "是"}, {"地址", "北京", "", "", "", "", "是"}};
    // The same case, with line breaks after the closing quote. They must not make the quote look
    // like one that ends in the middle of the file.
    QTest::newRow("stray quote closing at the end, then line breaks") << header + "\nq,\"a\nr,b\nlast,c\"\r\n\n" << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}, {"last", "c", "", "", "", "", "是"}};
    // A quoted field over lines holding commas: whole when its record is as
    // wide as the header, as programs write every record; else the quote is
    // stray and the lines are entries of their own.
    QTest::newRow("two columns, the last record quoted with commas and a line break") << "问题,答案\nq0,a0\nq1,\"第一步, 打开设置\n第二步, 点击退款\"" << Rows{
        {"q0", "a0", "", "", "", "", "是"}, {"q1", "第一步, 打开设置\n第二步, 点击退款", "", "", "", "", "是"}};
    // Taken whole, the record has seven fields like the header: the question, the quoted cell,
    // four empty ones and the switch.
    QTest::newRow("seven columns, a quoted cell over lines with commas") << header + "\nq,\"第一步, 打开设置\n第二步, 点击退款\",,,,,否\nr,b" << Rows{
        {"q", "第一步, 打开设置\n第二步, 点击退款", "", "", "", "", "否"}, {"r", "b", "", "", "", "", "是"}};
    QTest::newRow("stray quotes a few lines apart") << header + "\n\"q1,a1\nq2,a2\nq3,a3\"\nq4,a4" << Rows{
        {"q1", "a1", "", "", "", "", "是"}, {"q2", "a2", "", "", "", "", "是"}, {"q3", "a3", "", "", "", "", "是"},
        {"q4", "a4", "", "", "", "", "是"}};
    // Taken whole, this would be a record of two fields under a header of seven, so the quotes
    // count as stray and each of the lines becomes an entry.
    QTest::newRow("stray quotes a few lines apart, in the answer") << header + "\nq1,\"a1\nq2,a2\nq3,a3\"\nq4,a4" << Rows{
        {"q1", "a1", "", "", "", "", "是"}, {"q2", "a2", "", "", "", "", "是"}, {"q3", "a3", "", "", "", "", "是"},
        {"q4", "a4", "", "", "", "", "是"}};
    // The quote opened in the first row is stray, yet the field in the second row, which opens and
    // closes on one line, still keeps its comma.
    QTest::newRow("stray quotes, then a quoted field on one line") << header + "\nq1,\"a1\nq2,\"a, 2\"" << Rows{
        {"q1", "a1", "", "", "", "", "是"}, {"q2", "a, 2", "", "", "", "", "是"}};
    // This record also has two fields under seven columns, but the second line holds no comma and
    // could not be an entry by itself. The field stays whole, and the row after it is read
    // normally.
    QTest::newRow("multi-line field before the end") << header + "\nq,\"a,\nb\"\nr,c" << Rows{
        {"q", "a,\nb", "", "", "", "", "是"}, {"r", "c", "", "", "", "", "是"}};
    QTest::newRow("multi-line field without commas at the end") << header + "\nq,\"line 1\nline 2\"" << Rows{
        {"q", "line 1\nline 2", "", "", "", "", "是"}};
    // Three quotes do not form a complete quoted field, so they are stripped as outer quotes and
    // nothing is left. The six quotes further down do form one: an outer pair around two doubled
    // quotes, which gives two quote characters.
    QTest::newRow("only quotes") << header + "\n\"\"\",a" << Rows{{"", "a", "", "", "", "", "是"}};
    // Quoted fields as spreadsheets and our own export write them.
    QTest::newRow("comma inside quotes") << header + "\n\"q, with comma\",\"a\"" << Rows{{"q, with comma", "a", "", "", "", "", "是"}};
    QTest::newRow("doubled quotes") << header + "\n\"say \"\"hi\"\"\",a" << Rows{{"say \"hi\"", "a", "", "", "", "", "是"}};
    QTest::newRow("line breaks inside quotes") << header + "\nq,\"line 1\r\n\r\nline 3\",x" << Rows{
        {"q", "line 1\r\n\r\nline 3", "x", "", "", "", "是"}};
    QTest::newRow("quoted field only of doubled quotes") << header + "\n\"\"\"\"\"\",a" << Rows{{"\"\"", "a", "", "", "", "", "是"}};
    QTest::newRow("empty quoted fields") << header + "\n\"\",\"\"" << Rows{{"", "", "", "", "", "", "是"}};
    // The comma lies inside a closed quoted field, so the line has one field and, like a line
    // without a comma, gives no entry.
    QTest::newRow("one quoted field holding a comma is one field") << header + "\n\"q,a\"" << Rows{};
    QTest::newRow("replacement character kept") << header + "\nq\uFFFD,a" << Rows{{"q\uFFFD", "a", "", "", "", "", "是"}};
}

void TestQAImportExport::csvReading()
{
    QFETCH(QString, text);
    // QTEST compares with the column named "entries" of the current row, which is why that column
    // is not fetched.
    QTEST(fieldsOf(QACsvCodec::decode(text)), "entries");
}

void TestQAImportExport::spreadsheetFile()
{
    // Written the way spreadsheet programs write CSV: byte-order mark, CRLF,
    // quotes only where needed, a line break inside a cell.
    const QString path = fixture(QStringLiteral("spreadsheet.csv"));
    // decode() takes the path for its extension, which decides between CSV and JSON; the bytes are
    // passed separately.
    const Entries entries = QAImport::decode(path, readFile(path)).entries;
    const QList<QStringList> expected{
        {"怎么申请退款？", "在订单页点击\"申请退款\"，选择原因后提交。", "如何退款|我要退款", "退款|售后", "售后", "", "是"},
        {"发货要多久？", "一般 48 小时内发货。\n偏远地区 3-5 天。", "发货时间", "发货", "物流", "备注, 含逗号", "否"},
        {"Where is my order?", "Check the tracking page.", "", "order", "", "", "是"},
    };
    QCOMPARE(fieldsOf(entries), expected);
}

void TestQAImportExport::hostileQuotingStaysLinear()
{
    // Every line opens a quote that never closes; a reader that rescans to the
    // end of the text for each of them would not finish.
    QString text = QStringLiteral("header\n");
    // A line has 5 characters, so the text is about 1,000,000 long. Rescanning the rest of it for
    // 200,000 lines would take around 100,000,000,000 steps, while a single pass ends quickly.
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("\"q,a\n");
    const Entries entries = QACsvCodec::decode(text);
    QCOMPARE(entries.size(), 200000);
    // The stray quote is stripped from the last line just as from a single one, so the shortcut
    // for speed must not change the result.
    QCOMPARE(fields(entries.last()), (QStringList{"q", "a", "", "", "", "", "是"}));
}

void TestQAImportExport::jsonImport()
{
    const QAImport::Read read = QAImport::readFile(fixture(QStringLiteral("entries.json")));
    QCOMPARE(read.failure, QString());
    const Entries *entries = &read.entries;
    QCOMPARE(entries->size(), 2);
    // Unlike CSV, the JSON form carries ids, and the import keeps them.
    QCOMPARE(entries->at(0).id, QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    QCOMPARE(fields(entries->at(0)), (QStringList{"怎么申请退款？", "联系客服。", "", "退款", "售后", "", "是"}));
    QCOMPARE(entries->at(1).id, QUuid::fromString(QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7")));
    QCOMPARE(fields(entries->at(1)), (QStringList{"营业时间", "9:00-18:00", "几点上班", "", "", "周末休息", "否"}));

    // The extension is compared in any letter case.
    const QString upper = m_dir.filePath(QStringLiteral("ENTRIES.JSON"));
    // The copy differs from the fixture in its name alone. If the upper-case extension were not
    // recognised, the content would be read as CSV and the comparison, which includes the ids,
    // would fail.
    QVERIFY(QFile::copy(fixture(QStringLiteral("entries.json")), upper));
    QCOMPARE(QAImport::decode(upper, readFile(upper)).entries, *entries);
}

void TestQAImportExport::decodingByKind_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QStringList>>("entries");
    QTest::addColumn<QString>("failure");

    using Rows = QList<QStringList>;
    const QString notAList = QStringLiteral("导入失败：JSON 文件不是问答列表，未导入任何问答");
    // The two messages separate a file that parses as JSON but does not hold entries from one that
    // is no text at all. Neither case may add a part of the file.
    const QString notText = QStringLiteral("导入失败：不是 CSV 或 JSON 文本文件，未导入任何问答");
    // Every line of these would be an entry if the file were read as CSV.
    QTest::newRow("json array of entries, one without a note") << "list.json" << QByteArray(
        "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"question\":\"q\",\"answer\":\"a\",\n"
        "\"aliases\":\"\",\"keywords\":\"\",\"category\":\"\",\"enabled\":true}]") << Rows{} << notAList;
    QTest::newRow("json object") << "list.json" << readFile(fixture(QStringLiteral("not-a-list.json"))) << Rows{}
                                 << notAList;
    QTest::newRow("json array of texts") << "list.JSON" << QByteArray("[\"q1,a1\",\n\"q2,a2\"]") << Rows{} << notAList;
    // A ".json" file that is no JSON at all is read as CSV.
    QTest::newRow("csv lines in a .json file") << "list.json" << QByteArray("question,answer\nq,a\n")
                                               << Rows{{"q", "a", "", "", "", "", "是"}} << QString();
    // The type of a file is its name's: JSON named ".csv" is read as CSV.
    QTest::newRow("json in a .csv file") << "list.csv" << QByteArray("[\n  {\"question\": \"q\", \"answer\": \"a\"}\n]")
                                         << Rows{{"  {\"question\": \"q", " \"answer\": \"a\"}", "", "", "", "", "是"}}
                                         << QString();
    QTest::newRow("gb18030") << "表.csv" << readFile(fixture(QStringLiteral("gb18030.csv"))) << Rows{
        {"怎么申请退款？", "在订单页点击\"申请退款\"，选择原因后提交。", "如何退款|我要退款", "退款|售后", "售后", "", "是"},
        {"发货要多久？", "一般 48 小时内发货。", "发货时间", "发货", "物流", "", "否"}} << QString();
    // Valid UTF-8 is never taken for GB18030, even where those bytes would decode as both.
    QTest::newRow("utf-8 that is also gb18030") << "x.csv" << QByteArray("h\nq,\xC3\xA9") << Rows{
        {"q", "\u00E9", "", "", "", "", "是"}} << QString();
    // Neither UTF-8 nor GB18030: UTF-8 with U+FFFD.
    QTest::newRow("ill-formed in both") << "x.csv" << QByteArray("h\nq\xFF,a") << Rows{
        {"q\uFFFD", "a", "", "", "", "", "是"}} << QString();
    // The last byte begins a character that the file does not complete. It turns into one
    // replacement character, and the entry is kept.
    QTest::newRow("cut off in the middle of a character") << "x.csv" << QByteArray("h\nq,\xE9") << Rows{
        {"q", "\uFFFD", "", "", "", "", "是"}} << QString();
    QTest::newRow("utf-8 byte-order mark dropped") << "x.csv" << QByteArray("\xEF\xBB\xBFq0,a0\nq1,a1") << Rows{
        {"q1", "a1", "", "", "", "", "是"}} << QString();
    QTest::newRow("binary") << "x.csv" << randomBytes(64 * 1024) << Rows{} << notText;
    QTest::newRow("binary named .json") << "x.json" << randomBytes(4096) << Rows{} << notText;
    // The length is given because the constructor would stop at the zero byte. That byte is what
    // makes the file count as binary.
    QTest::newRow("text with a NUL") << "x.csv" << QByteArray("h\nq,a\0b", 8) << Rows{} << notText;
    // Plain letters in UTF-16 come with zero bytes, so such a file is refused like a binary one.
    QTest::newRow("utf-16") << "x.csv" << QByteArray("\xFF\xFEh\0\n\0q\0,\0a\0", 12) << Rows{} << notText;
    // The vertical tab ends the header line, while the tab after it belongs to the question and is
    // kept. The carriage return, line feed and form feed together leave empty lines, which are
    // skipped.
    QTest::newRow("tabs and every line break are text") << "x.csv" << QByteArray("h\v\tq,a\r\n\fr,b") << Rows{
        {"\tq", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}} << QString();
    // One entry above the bound fails the whole file; it is not cut to the bound. This is the file
    // on its own, and the rows for the store add the list it is merged into.
    QTest::newRow("more entries than the list takes") << "x.csv" << numberedCsv(0, QAImport::maxEntries + 1) << Rows{}
        << QStringLiteral("导入失败：问答列表最多 5000 条，未导入任何问答");
}

void TestQAImportExport::decodingByKind()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, data);
    const QAImport::Read read = QAImport::decode(fileName, data);
    QTEST(fieldsOf(read.entries), "entries");
    QTEST(read.failure, "failure");
}

void TestQAImportExport::importThroughTheStore_data()
{
    // The file: a fixture, bytes written to `name`, or (with neither) the
    // place `name` names: "missing", "folder", "fifo".
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("importedBefore"); // a CSV imported first, to fill the list
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("addedQuestions"); // after the sample entry and those imported before
    QTest::addColumn<QString>("message");

    // Builds the full text from the reason alone, so the rows below name just what differs.
    const auto failure = [](const char *reason) { return QAImport::failureMessage(QString::fromUtf8(reason)); };
    const QString tooLarge = failure("文件超过 1 MB");

    // The fixture has three entries. The first asks the question of the sample entry and replaces
    // it, so two questions are added.
    QTest::newRow("spreadsheet") << "spreadsheet.csv" << QString() << QByteArray() << QByteArray() << true
                                 << QStringList{"发货要多久？", "Where is my order?"} << QString();
    QTest::newRow("spreadsheet in gb18030") << "gb18030.csv" << QString() << QByteArray() << QByteArray() << true
                                            << QStringList{"发货要多久？"} << QString();
    QTest::newRow("two columns, the last record quoted with commas and a line break") << QString() << "two.csv"
        << QByteArray("问题,答案\n营业时间,9:00-18:00\n怎么开发票,\"在订单页申请, 选择抬头\n三天内开出, 电子发票\"")
        << QByteArray() << true << QStringList{"营业时间", "怎么开发票"} << QString();
    QTest::newRow("stray quotes a few lines apart") << QString() << "stray.csv"
        << (header + "\n营业时间,\"9:00\n几点发货,下午四点\n怎么开发票,订单页\"\n周末,休息").toUtf8() << QByteArray() << true
        << QStringList{"营业时间", "几点发货", "怎么开发票", "周末"} << QString();
    // A refused file must leave both the list and its stored file as they were, which the test
    // checks for the rows with accepted set to false.
    QTest::newRow("json that is no Q&A list") << "not-a-list.json" << QString() << QByteArray() << QByteArray()
                                              << false << QStringList{} << failure("JSON 文件不是问答列表");
    QTest::newRow("binary file") << QString() << "photo.csv" << randomBytes(200 * 1024) << QByteArray() << false
                                 << QStringList{} << failure("不是 CSV 或 JSON 文本文件");
    QTest::newRow("5 MB binary file") << QString() << "big.csv" << randomBytes(5 << 20) << QByteArray() << false
                                      << QStringList{} << tooLarge;
    QTest::newRow("1,000,000-row CSV") << QString() << "million.csv" << numberedCsv(0, 1000000) << QByteArray()
                                       << false << QStringList{} << tooLarge;
    // The text before the filler is the header plus 3 bytes, and the filler is the limit less the
    // header less 2. The sum is the limit plus 1, so the size check has no slack.
    QTest::newRow("one byte over the size") << QString() << "over.csv"
        << header.toUtf8() + "\nq," + QByteArray(QAImport::maxFileSize - header.toUtf8().size() - 2, 'x')
        << QByteArray() << false << QStringList{} << tooLarge;
    // A new account holds the sample entry already, so 4999 more fill the list to the 5000 that
    // the message names.
    QTest::newRow("up to the entry bound") << QString() << "full.csv" << numberedCsv(0, QAImport::maxEntries - 1)
        << QByteArray() << true << numberedQuestions(0, QAImport::maxEntries - 1) << QString();
    // The file alone would be within the bound, but with the sample entry the list would hold
    // 5001.
    QTest::newRow("one entry past the bound") << QString() << "over.csv" << numberedCsv(0, QAImport::maxEntries)
        << QByteArray() << false << QStringList{} << failure("问答列表最多 5000 条");
    // The list has 1 + 4995 entries and the file brings 10 new ones, which makes 5006. None of the
    // 10 may be added, not even the 4 that would still fit.
    QTest::newRow("past the entry bound with the list") << QString() << "more.csv" << numberedCsv(10000, 10)
        << numberedCsv(0, QAImport::maxEntries - 5) << false << QStringList{} << failure("问答列表最多 5000 条");
    // The list is full, and the file repeats the 4999 numbered questions with another answer. They
    // are replaced, so the count stays at 5000 and the import is accepted.
    QTest::newRow("replacing stays within the bound") << QString() << "again.csv"
        << numberedCsv(0, QAImport::maxEntries - 1, "b") << numberedCsv(0, QAImport::maxEntries - 1) << true
        << QStringList{} << QString();
    // Each file well under the size, the two together over the list's size.
    QTest::newRow("past the list's size with the list") << QString() << "more.csv"
        << numberedCsv(1000, 500, QByteArray(1200, 'b')) << numberedCsv(0, 500, QByteArray(1000, 'a')) << false
        << QStringList{} << failure("问答列表最多 1 MB");
    // Accepted here means that the list and its file agree afterwards. It does not mean an empty
    // message: the user is told that the file held nothing.
    QTest::newRow("template") << QString() << "template.csv" << header.toUtf8() << QByteArray() << true
                              << QStringList{} << failure("文件中没有问答");
    // The codec delivers these two entries and the merge then skips both, so the result is the
    // same as for a file without entries.
    QTest::newRow("only blank questions") << QString() << "blank.csv" << (header + "\n ,a\n\t,b").toUtf8()
                                          << QByteArray() << true << QStringList{} << failure("文件中没有问答");
    QTest::newRow("missing file") << QString() << "missing" << QByteArray() << QByteArray() << false
                                  << QStringList{} << failure("文件不存在");
    QTest::newRow("folder") << QString() << "folder" << QByteArray() << QByteArray() << false << QStringList{}
                            << failure("选择的是文件夹，不是文件");
    QTest::newRow("fifo") << QString() << "fifo" << QByteArray() << QByteArray() << false << QStringList{}
                          << failure("不是普通文件");
}

void TestQAImportExport::importThroughTheStore()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, importedBefore);
    QFETCH(bool, accepted);
    QFETCH(QStringList, addedQuestions);
    QFETCH(QString, message);

    StoreHarness h;
    QVERIFY(h.startSignedIn(phone));
    FakeFileChooser chooser;
    h.store->setFileChooser(&chooser);
    QTemporaryDir dir;
    // The list starts with the one entry of a new account. If a row asks for more, a first import
    // adds it, and that import must have ended before the second starts.
    QStringList before{sampleQuestion};
    if (!importedBefore.isEmpty()) {
        chooser.openResult = dir.filePath(QStringLiteral("before.csv"));
        QVERIFY(writeFile(*chooser.openResult, importedBefore));
        h.store->importQA();
        QTRY_VERIFY(!h.store->isTransferringQA());
        QCOMPARE(h.store->qaTransferMessage(), QString());
        before = questions(h.store->qaEntries());
    }

    // With an empty fixture name this is the folder of the fixtures; the branch below replaces it.
    QString path = fixture(fixtureName);
    if (fixtureName.isEmpty()) {
        path = dir.filePath(name);
        // Null bytes mean that no file is to be written. For the name "missing" neither branch
        // applies, and the path stays without a file.
        if (!bytes.isNull())
            QVERIFY(writeFile(path, bytes));
        else if (name == QLatin1String("folder"))
            path = dir.path();
        else if (name == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Only a regular file is read here, for the same reason. The copies of the stored file and of
    // the list are what a refused import is compared with.
    const QByteArray file = QFileInfo(path).isFile() ? readFile(path) : QByteArray();
    const QByteArray stored = readFile(h.qaFile());
    const Entries list = h.store->qaEntries();
    // The question is put before the import and not again afterwards. The answer that is checked
    // at the end therefore shows whether the store looked it up anew.
    h.store->setQAQuestion(QStringLiteral("如何退款"));
    QCOMPARE(h.store->qaAnswer(), sampleAnswer);
    chooser.openResult = path;

    h.store->importQA();
    // The file is read on a worker: nothing has changed yet.
    QVERIFY(h.store->isTransferringQA());
    QCOMPARE(h.store->qaTransferMessage(), QStringLiteral("正在导入…"));
    QCOMPARE(h.store->qaEntries(), list);
    // The wait is long because some rows hand over files of several megabytes.
    QTRY_VERIFY_WITH_TIMEOUT(!h.store->isTransferringQA(), 20000);
    h.store->flushFiles(); // a large list's file is written on the file thread

    QCOMPARE(h.store->qaTransferMessage(), message);
    QCOMPARE(questions(h.store->qaEntries()), before + addedQuestions);
    if (accepted) {
        // Reading the stored file back must give the list in memory, ids included. A refused
        // import is held to more: the same list and the same bytes as before.
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), std::optional<Entries>(h.store->qaEntries()));
    } else {
        QCOMPARE(h.store->qaEntries(), list);
        QCOMPARE(readFile(h.qaFile()), stored);
    }
    // Recognition ran against the new list.
    // Both CSV fixtures answer the sample's question anew.
    const bool refundReplaced = fixtureName.endsWith(QLatin1String(".csv"));
    QCOMPARE(h.store->qaAnswer(), refundReplaced ? QStringLiteral("在订单页点击\"申请退款\"，选择原因后提交。") : sampleAnswer);
    if (QFileInfo(path).isFile())
        QCOMPARE(readFile(path), file); // the chosen file is only read
}

void TestQAImportExport::exportThroughTheStore_data()
{
    QTest::addColumn<bool>("asTemplate");
    QTest::addColumn<QString>("place"); // under a temporary folder that holds a file "file" and a folder "folder"
    QTest::addColumn<QString>("message");

    // A message is expected where the place cannot be written. With an empty one, the written file
    // is compared with what the codec encodes.
    QTest::newRow("list") << false << "out.csv" << QString();
    QTest::newRow("template") << true << "out.csv" << QString();
    QTest::newRow("replacing a file") << false << "file" << QString();
    QTest::newRow("missing folder") << false << "missing/out.csv" << QStringLiteral("导出失败：文件夹不存在");
    // The parent of the chosen path is a regular file, which is reported in the same way as a
    // parent that does not exist.
    QTest::newRow("inside a file") << true << "file/out.csv" << QStringLiteral("导出失败：文件夹不存在");
    QTest::newRow("onto a folder") << false << "folder" << QStringLiteral("导出失败：所选位置是文件夹");
}

void TestQAImportExport::exportThroughTheStore()
{
    QFETCH(bool, asTemplate);
    QFETCH(QString, place);
    QFETCH(QString, message);

    StoreHarness h;
    QVERIFY(h.startSignedIn(phone));
    h.store->saveQA(sample());
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "old"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    FakeFileChooser chooser;
    chooser.saveResult = dir.filePath(place);
    h.store->setFileChooser(&chooser);
    const Entries list = h.store->qaEntries();

    h.store->exportQA(asTemplate);
    QVERIFY(h.store->isTransferringQA());
    QCOMPARE(h.store->qaTransferMessage(), QStringLiteral("正在导出…"));
    QTRY_VERIFY(!h.store->isTransferringQA());
    QTEST(h.store->qaTransferMessage(), "message");
    QCOMPARE(h.store->qaEntries(), list);
    // A template holds the header whatever the list contains, hence the empty list in that case.
    if (message.isEmpty())
        QCOMPARE(readFile(*chooser.saveResult), QACsvCodec::encode(asTemplate ? Entries() : list));
    // The neighbouring file may change in the one row that chooses it. In the others it has to
    // keep its old content, also when the export fails.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("file"))), place == QLatin1String("file") ? QACsvCodec::encode(list)
                                                                                          : QByteArray("old"));

    // The next panel clears the message, also when it is cancelled.
    chooser.saveResult.reset();
    h.store->exportQA(asTemplate);
    QCOMPARE(h.store->qaTransferMessage(), QString());
}

void TestQAImportExport::importMeetsAReloadOrAnEdit_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("signed out") << "sign out";
    QTest::newRow("another account") << "another account";
    QTest::newRow("an entry saved") << "save";
    QTest::newRow("an entry removed") << "remove";
}

void TestQAImportExport::importMeetsAReloadOrAnEdit()
{
    QFETCH(QString, meanwhile);

    StoreHarness h;
    QVERIFY(h.startSignedIn(phone));
    // Taken now, because qaFile() names the file of the account that is signed in when it is
    // called.
    const QString fileA = h.qaFile();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    QVERIFY(writeFile(path, (header + "\n发货要多久？,两天\n营业时间,9:00").toUtf8()));
    FakeFileChooser chooser;
    chooser.openResult = path;
    h.store->setFileChooser(&chooser);
    const QAEntry added(QStringLiteral("新问题"), QStringLiteral("新答案"));
    h.store->saveQA(added);
    // The saved entry has to be on disk before its bytes are remembered for the comparison at the
    // end.
    h.store->flushFiles();
    const QByteArray storedA = readFile(fileA);

    // Built after the harness and the chooser, and so destroyed before them: if a check fails, the
    // blocked workers are let go while the store still exists.
    HeldPool pool;
    h.store->importQA();
    QVERIFY(h.store->isTransferringQA());
    // These steps have to succeed while the threads of the global pool are blocked, so nothing
    // they wait for may run there.
    if (meanwhile == QLatin1String("sign out")) {
        h.auth->logout();
        QVERIFY(h.settle());
        QVERIFY(!h.auth->currentUser());
    } else if (meanwhile == QLatin1String("another account")) {
        QVERIFY(h.login(QStringLiteral("13800000478")));
    } else if (meanwhile == QLatin1String("save")) {
        h.store->saveQA(QAEntry(QStringLiteral("编辑中加的"), QStringLiteral("答")));
    } else {
        h.store->removeQA(added);
    }
    // Taken before the workers run, so it shows the edit or the other account's list without
    // anything from the import.
    const Entries listMeanwhile = h.store->qaEntries();
    pool.release();

    if (meanwhile == QLatin1String("sign out") || meanwhile == QLatin1String("another account")) {
        // The result belonged to the list that went: nothing of it shows or is stored.
        QVERIFY(!h.store->isTransferringQA());
        QCOMPARE(h.store->qaTransferMessage(), QString());
        QCOMPARE(h.store->qaEntries(), listMeanwhile);
        h.store->flushFiles();
        // The file of the first account is checked by the path kept earlier. The import must not
        // reach it after the account has gone, nor end up in the file of the new one.
        QCOMPARE(readFile(fileA), storedA);
        if (h.auth->currentUser())
            QCOMPARE(questions(*QAEntry::listFromJsonBytes(readFile(h.qaFile()))), QStringList{sampleQuestion});
    } else {
        // Merged into the list as it is now, the edit kept.
        QTRY_VERIFY(!h.store->isTransferringQA());
        QCOMPARE(h.store->qaTransferMessage(), QString());
        // The expected list is built from the state after the edit. A saved entry is therefore
        // still there, a removed one does not come back, and the two imported questions follow at
        // the end.
        QCOMPARE(questions(h.store->qaEntries()), questions(listMeanwhile) + QStringList({"发货要多久？", "营业时间"}));
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(fileA)), std::optional<Entries>(h.store->qaEntries()));
    }
}

void TestQAImportExport::aTransferWaitsForTheLoad_data()
{
    QTest::addColumn<bool>("importing"); // else exporting
    QTest::newRow("import") << true;
    QTest::newRow("export") << false;
}

// An import or export chosen while the account's files still load (right
// after sign-in, a large history, a slow disk) works on the list the load
// brings, and the window does not wait for the load meanwhile. The Q&A
// list's file thread is held here, so its load lasts until the test lets it go.
void TestQAImportExport::aTransferWaitsForTheLoad()
{
    QFETCH(bool, importing);

    StoreHarness h;
    QVERIFY(h.startSignedIn(phone));
    // Writes that are still pending must be done first, or they could overwrite the file that the
    // test puts in place next.
    h.store->flushFiles();
    const Entries own{QAEntry(QStringLiteral("我的问题一"), QStringLiteral("我的答案一")),
                      QAEntry(QStringLiteral("我的问题二"), QStringLiteral("我的答案二"))};
    QVERIFY(writeFile(h.qaFile(), QAEntry::listToJsonBytes(own)));
    QSemaphore gate;
    // The gate gives up after 10 seconds, so a failing test does not block the file thread for
    // good. The wait for the end of the transfer is 20 seconds and thus outlasts it.
    h.store->runOnFileThreadForTesting([&gate] { gate.tryAcquire(1, 10000); }, true);
    QVERIFY(h.login(phone, false));
    // The list is empty between the start of the load and its end. A transfer that did not wait
    // would merge into that empty list, or export it.
    QTRY_VERIFY(h.store->qaEntries().isEmpty()); // the reload's load is under way

    QTemporaryDir dir;
    FakeFileChooser chooser;
    h.store->setFileChooser(&chooser);
    if (importing) {
        chooser.openResult = dir.filePath(QStringLiteral("list.csv"));
        QVERIFY(writeFile(*chooser.openResult, (header + "\n发货要多久？,两天\n营业时间,9:00").toUtf8()));
        h.store->importQA();
    } else {
        chooser.saveResult = dir.filePath(QStringLiteral("out.csv"));
        h.store->exportQA();
    }
    // The call has returned although the load is still held, which shows that the main thread was
    // not blocked. The transfer is already marked as running.
    QVERIFY(h.store->qaEntries().isEmpty());
    QVERIFY(h.store->isTransferringQA());
    // The file is read and merged before the load ends.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!h.store->isTransferringQA(), 20000);
    h.store->flushFiles();

    QCOMPARE(h.store->qaTransferMessage(), QString());
    if (importing) {
        QCOMPARE(questions(h.store->qaEntries()), questions(own) + QStringList({"发货要多久？", "营业时间"}));
        // The loaded entries come first and are unchanged, ids included, with the imported ones
        // behind them.
        QCOMPARE(h.store->qaEntries().mid(0, own.size()), own);
        QCOMPARE(QAEntry::listFromJsonBytes(readFile(h.qaFile())), std::optional<Entries>(h.store->qaEntries()));
    } else {
        QCOMPARE(h.store->qaEntries(), own);
        // The file must hold the two loaded entries; a header alone would mean that the empty list
        // was written.
        QCOMPARE(readFile(*chooser.saveResult), QACsvCodec::encode(own));
    }
}

void TestQAImportExport::mergeRules_data()
{
    QTest::addColumn<Entries>("existing");
    QTest::addColumn<Entries>("imported");
    QTest::addColumn<Entries>("expected");

    const QAEntry a = withId(QStringLiteral("怎么申请退款？"), idA);
    const QAEntry b = withId(QStringLiteral("营业时间"), idB);

    // Differs from the first question in blanks and in the form of the question mark, and still
    // matches it. The new entry takes over the position, and everything else is its own: the
    // wording, the answer, the id and the disabled state.
    QAEntry sameQuestion = withId(QStringLiteral(" 怎么 申请退款? "), idC, false);
    sameQuestion.answer = QStringLiteral("new answer");
    QTest::newRow("replaces in place, whole") << Entries{a, b} << Entries{sameQuestion} << Entries{sameQuestion, b};

    const QAEntry c = withId(QStringLiteral("新问题"), idC);
    QTest::newRow("appends new questions") << Entries{a} << Entries{c} << Entries{a, c};

    // Questions of nothing but white space, or of nothing at all, are skipped and do not match
    // each other.
    const QAEntry blank = withId(QStringLiteral(" \n\t"), idC);
    const QAEntry empty = withId(QString(), QUuid::createUuid());
    QTest::newRow("blank questions skipped") << Entries{a} << Entries{blank, empty} << Entries{a};
    QTest::newRow("nothing imported") << Entries{a} << Entries{} << Entries{a};

    const QAEntry first = withId(QStringLiteral("Hello World"), idB);
    const QAEntry later = withId(QStringLiteral("hello world？"), idC);
    // The second import differs in case and in a final question mark. It replaces the first one,
    // which had just been appended, so a file that repeats a question adds one entry.
    QTest::newRow("later import replaces earlier one") << Entries{a} << Entries{first, later} << Entries{a, later};

    const QAEntry disabled = withId(QStringLiteral("营业时间"), idB, false);
    const QAEntry enabledAgain = withId(QStringLiteral("营业时间"), idC, true);
    QTest::newRow("replaces a disabled entry") << Entries{disabled} << Entries{enabledAgain} << Entries{enabledAgain};

    const QAEntry twinA = withId(QStringLiteral("重复"), idA);
    const QAEntry twinB = withId(QStringLiteral("重复"), idB);
    const QAEntry twinC = withId(QStringLiteral("重复"), idC);
    // One import replaces one entry. The second existing twin stays as it was, and the merge does
    // not clear up repeats that were there before.
    QTest::newRow("first of repeated existing questions") << Entries{twinA, twinB} << Entries{twinC}
                                                          << Entries{twinC, twinB};

    // A question made of one mark is not blank, so it is not skipped, although nothing is left of
    // it once marks are ignored. Two such questions count as the same.
    const QAEntry markOnly = withId(QStringLiteral("？"), idB);
    const QAEntry otherMark = withId(QStringLiteral("。"), idC);
    QTest::newRow("questions that normalise to empty match each other") << Entries{markOnly} << Entries{otherMark}
                                                                        << Entries{otherMark};
}

void TestQAImportExport::mergeRules()
{
    QFETCH(Entries, existing);
    QFETCH(Entries, imported);
    // merge() changes its first argument, so the fetched list is both the input and the result.
    QAImport::merge(existing, imported);
    QTEST(existing, "expected");
}

// Ids have to stay unique in the list, whatever an imported file brings. An import keeps its own
// id unless another entry holds it at that moment; then it gets a fresh one.
void TestQAImportExport::mergeGivesCollidingIdsAFreshOne()
{
    const QAEntry a = withId(QStringLiteral("a"), idA);
    const QAEntry b = withId(QStringLiteral("b"), idB);

    // Same id as another entry, different question: appended with a new id.
    Entries entries{a, b};
    // The id belongs to the entry "a", but the question differs, so this is no replacement. The
    // existing entry keeps the id and the new one has to yield.
    QAImport::merge(entries, {withId(QStringLiteral("c"), idA)});
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0), a);
    QCOMPARE(entries.at(2).question, QStringLiteral("c"));
    QVERIFY(!entries.at(2).id.isNull());
    QVERIFY(entries.at(2).id != idA && entries.at(2).id != idB);

    // Replacing an entry with the id it already has keeps the id.
    entries = {a, b};
    QAImport::merge(entries, {withId(QStringLiteral("a"), idA, false)});
    QCOMPARE(entries.at(0).id, idA);
    QVERIFY(!entries.at(0).enabled);

    // Replacing an entry with the id of another one: a new id.
    entries = {a, b};
    // The question picks the entry to replace and the id has no say in it. The id is held by "b",
    // which must stay untouched, so the replaced entry gets one that neither of them had.
    QAImport::merge(entries, {withId(QStringLiteral("a"), idB)});
    QVERIFY(entries.at(0).id != idA && entries.at(0).id != idB);
    QCOMPARE(entries.at(1), b);

    // Two imported entries sharing an id.
    entries = {};
    QAImport::merge(entries, {withId(QStringLiteral("x"), idC), withId(QStringLiteral("y"), idC)});
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).id, idC);
    QVERIFY(entries.at(1).id != idC);

    // The id a replaced entry gave up can be taken by a later one.
    entries = {a, b};
    // Imports are applied one after the other. The first replaces "a" and brings its own id, which
    // frees the old one, so "d" can keep it. Checking against the ids from before the merge would
    // wrongly count it as taken.
    QAImport::merge(entries, {withId(QStringLiteral("a"), idC), withId(QStringLiteral("d"), idA)});
    QCOMPARE(entries.at(0).id, idC);
    QCOMPARE(entries.at(2).id, idA);
}

// Creates the application object, which the event loop behind qWait() and the QTRY macros needs.
QTEST_MAIN(TestQAImportExport)
#include "tst_qaimportexport.moc"
