#include "FakeFileChooser.h"
#include "QACsvCodec.h"
#include "QAExport.h"
#include "QAImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using Entries = QList<QAEntry>;

// The seven exported fields of an entry, for comparisons that ignore the id.
QStringList fields(const QAEntry &e)
{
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

QAEntry sample()
{
    return QAEntry(QStringLiteral("怎么申请退款？"), QStringLiteral("在订单页点击申请退款。"),
                   QStringLiteral("如何退款|我要退款"), QStringLiteral("退款|售后"));
}

QAEntry withId(const QString &question, const QUuid &id, bool enabled = true)
{
    return QAEntry(question, QStringLiteral("答：") + question, {}, {}, {}, {}, enabled, id);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString fixture(const QString &name)
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR "/qa/") + name;
}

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
    void exportFailureAndCancel();
    void csvReading_data();
    void csvReading();
    void spreadsheetFile();
    void hostileQuotingStaysLinear();
    void jsonImport();
    void jsonThatDoesNotDecodeIsReadAsCsv();
    void unreadableChoices();
    void mergeRules_data();
    void mergeRules();
    void mergeGivesCollidingIdsAFreshOne();

private:
    QTemporaryDir m_dir;
};

void TestQAImportExport::exportWritesHeaderAndQuotedRows()
{
    QAEntry off = sample();
    off.question = QStringLiteral("say \"hi\"");
    off.enabled = false;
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
    QVERIFY(QAExport::chooseAndWrite(chooser, {sample()}, true));
    QCOMPARE(chooser.lastDefaultName, QStringLiteral("问答导入模板.csv"));
    QCOMPARE(chooser.lastNameFilters, QStringList{"逗号分隔文本 (*.csv)"});
    QCOMPARE(readAll(path), QByteArray("问题,答案,别名,关键词,分类,备注,是否启用"));

    // Importing the template adds nothing.
    chooser.openResult = path;
    const std::optional<Entries> imported = QAImport::chooseAndRead(chooser);
    QVERIFY(imported);
    QVERIFY(imported->isEmpty());
}

void TestQAImportExport::roundTripThroughAFile()
{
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
    QVERIFY(QAExport::chooseAndWrite(chooser, entries, false));
    QCOMPARE(chooser.lastDefaultName, QStringLiteral("Mirelo问答.csv"));
    QVERIFY(!readAll(path).startsWith("\xEF\xBB\xBF"));
    QVERIFY(!readAll(path).endsWith('\n'));

    chooser.openResult = path;
    const std::optional<Entries> imported = QAImport::chooseAndRead(chooser);
    QVERIFY(imported);
    QCOMPARE(fieldsOf(*imported), fieldsOf(entries));
    QVERIFY(imported->first().id != entries.first().id); // CSV carries no id
    QCOMPARE(chooser.lastNameFilters.first(), QStringLiteral("问答文件 (*.csv *.json)"));
}

void TestQAImportExport::exportReplacesAFileAtomically()
{
    const QString path = m_dir.filePath(QStringLiteral("existing.csv"));
    QVERIFY(writeAll(path, QByteArray(10000, 'x')));
    QVERIFY(QAExport::writeFile(path, "short"));
    QCOMPARE(readAll(path), QByteArray("short"));
}

void TestQAImportExport::exportFailureAndCancel()
{
    FakeFileChooser chooser;
    QVERIFY(!QAExport::chooseAndWrite(chooser, {sample()}, false)); // cancelled
    QCOMPARE(chooser.saveCalls, 1);

    chooser.saveResult = m_dir.filePath(QStringLiteral("missing-folder/out.csv"));
    QVERIFY(!QAExport::chooseAndWrite(chooser, {sample()}, false));
    QVERIFY(!QFile::exists(*chooser.saveResult));
}

void TestQAImportExport::csvReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("entries");

    const QString header = QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用");
    using Rows = QList<QStringList>;
    QTest::newRow("empty") << "" << Rows{};
    QTest::newRow("header only") << header << Rows{};
    QTest::newRow("question and answer only") << header + "\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    QTest::newRow("all seven, unquoted") << header + "\nq,a,b|c,d,e,f,否" << Rows{{"q", "a", "b|c", "d", "e", "f", "否"}};
    QTest::newRow("quoted disabled") << header + "\n\"q\",\"a\",\"\",\"\",\"\",\"\",\"否\"" << Rows{{"q", "a", "", "", "", "", "否"}};
    QTest::newRow("anything but 否 enables") << header + "\nq,a,,,,,no\nr,b,,,,,是\ns,c,,,,," << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}, {"s", "c", "", "", "", "", "是"}};
    QTest::newRow("extra fields ignored") << header + "\nq,a,,,,,否,more,fields" << Rows{{"q", "a", "", "", "", "", "否"}};
    QTest::newRow("line without comma skipped") << header + "\nno comma here\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    QTest::newRow("blank question kept for the merge") << header + "\n  ,a" << Rows{{"  ", "a", "", "", "", "", "是"}};
    QTest::newRow("nothing trimmed") << header + "\n q , a " << Rows{{" q ", " a ", "", "", "", "", "是"}};
    QTest::newRow("CRLF and blank lines") << header + "\r\n\r\nq,a\r\n\r\n\r\nr,b\r\n" << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}};
    QTest::newRow("every line break") << "h\u000Bq1,a\u000Cq2,a\rq3,a\u0085q4,a\u2028q5,a\u2029q6,a" << Rows{
        {"q1", "a", "", "", "", "", "是"}, {"q2", "a", "", "", "", "", "是"}, {"q3", "a", "", "", "", "", "是"},
        {"q4", "a", "", "", "", "", "是"}, {"q5", "a", "", "", "", "", "是"}, {"q6", "a", "", "", "", "", "是"}};
    QTest::newRow("first line is the header whatever it holds") << "q0,a0\nq1,a1" << Rows{{"q1", "a1", "", "", "", "", "是"}};
    QTest::newRow("leading empty lines before the header") << "\n\n" + header + "\nq,a" << Rows{{"q", "a", "", "", "", "", "是"}};
    QTest::newRow("outer quotes stripped, inner kept") << header + "\n\"\"q\"\",a\"b,c\"" << Rows{{"q", "a\"b", "c", "", "", "", "是"}};
    QTest::newRow("quote then text is not a quoted field") << header + "\n\"a\"b,c" << Rows{{"a\"b", "c", "", "", "", "", "是"}};
    QTest::newRow("unterminated quote") << header + "\n\"abc,def\nq,a" << Rows{
        {"abc", "def", "", "", "", "", "是"}, {"q", "a", "", "", "", "", "是"}};
    // A stray opening quote whose only close is the file's last character.
    QTest::newRow("stray quote closing at the end") << header + "\n\"退款,联系客服\n发货,三天\n地址,北京\"" << Rows{
        {"退款", "联系客服", "", "", "", "", "是"}, {"发货", "三天", "", "", "", "", "是"}, {"地址", "北京", "", "", "", "", "是"}};
    QTest::newRow("stray quote closing at the end, then line breaks") << header + "\nq,\"a\nr,b\nlast,c\"\r\n\n" << Rows{
        {"q", "a", "", "", "", "", "是"}, {"r", "b", "", "", "", "", "是"}, {"last", "c", "", "", "", "", "是"}};
    QTest::newRow("multi-line field before the end") << header + "\nq,\"a,\nb\"\nr,c" << Rows{
        {"q", "a,\nb", "", "", "", "", "是"}, {"r", "c", "", "", "", "", "是"}};
    QTest::newRow("multi-line field without commas at the end") << header + "\nq,\"line 1\nline 2\"" << Rows{
        {"q", "line 1\nline 2", "", "", "", "", "是"}};
    QTest::newRow("only quotes") << header + "\n\"\"\",a" << Rows{{"", "a", "", "", "", "", "是"}};
    // Quoted fields as spreadsheets and our own export write them.
    QTest::newRow("comma inside quotes") << header + "\n\"q, with comma\",\"a\"" << Rows{{"q, with comma", "a", "", "", "", "", "是"}};
    QTest::newRow("doubled quotes") << header + "\n\"say \"\"hi\"\"\",a" << Rows{{"say \"hi\"", "a", "", "", "", "", "是"}};
    QTest::newRow("line breaks inside quotes") << header + "\nq,\"line 1\r\n\r\nline 3\",x" << Rows{
        {"q", "line 1\r\n\r\nline 3", "x", "", "", "", "是"}};
    QTest::newRow("quoted field only of doubled quotes") << header + "\n\"\"\"\"\"\",a" << Rows{{"\"\"", "a", "", "", "", "", "是"}};
    QTest::newRow("empty quoted fields") << header + "\n\"\",\"\"" << Rows{{"", "", "", "", "", "", "是"}};
    QTest::newRow("one quoted field holding a comma is one field") << header + "\n\"q,a\"" << Rows{};
    QTest::newRow("replacement character kept") << header + "\nq\uFFFD,a" << Rows{{"q\uFFFD", "a", "", "", "", "", "是"}};
}

void TestQAImportExport::csvReading()
{
    QFETCH(QString, text);
    QTEST(fieldsOf(QACsvCodec::decode(text)), "entries");
}

void TestQAImportExport::spreadsheetFile()
{
    // Written the way spreadsheet programs write CSV: byte-order mark, CRLF,
    // quotes only where needed, a line break inside a cell.
    const QString path = fixture(QStringLiteral("spreadsheet.csv"));
    const Entries entries = QAImport::decode(path, readAll(path));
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
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("\"q,a\n");
    const Entries entries = QACsvCodec::decode(text);
    QCOMPARE(entries.size(), 200000);
    QCOMPARE(fields(entries.last()), (QStringList{"q", "a", "", "", "", "", "是"}));
}

void TestQAImportExport::jsonImport()
{
    FakeFileChooser chooser;
    chooser.openResult = fixture(QStringLiteral("entries.json"));
    const std::optional<Entries> entries = QAImport::chooseAndRead(chooser);
    QVERIFY(entries);
    QCOMPARE(entries->size(), 2);
    QCOMPARE(entries->at(0).id, QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    QCOMPARE(fields(entries->at(0)), (QStringList{"怎么申请退款？", "联系客服。", "", "退款", "售后", "", "是"}));
    QCOMPARE(entries->at(1).id, QUuid::fromString(QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7")));
    QCOMPARE(fields(entries->at(1)), (QStringList{"营业时间", "9:00-18:00", "几点上班", "", "", "周末休息", "否"}));

    // The extension is compared in any letter case.
    const QString upper = m_dir.filePath(QStringLiteral("ENTRIES.JSON"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("entries.json")), upper));
    QCOMPARE(QAImport::decode(upper, readAll(upper)), *entries);
}

void TestQAImportExport::jsonThatDoesNotDecodeIsReadAsCsv()
{
    const QByteArray withoutNote =
        "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"question\":\"q\",\"answer\":\"a\","
        "\"aliases\":\"\",\"keywords\":\"\",\"category\":\"\",\"enabled\":true}]";
    QVERIFY(QAImport::decode(QStringLiteral("list.json"), withoutNote).isEmpty()); // one line: the header

    const QByteArray lines = "question,answer\nq,a\n";
    QCOMPARE(fieldsOf(QAImport::decode(QStringLiteral("list.json"), lines)),
             (QList<QStringList>{{"q", "a", "", "", "", "", "是"}}));

    // Valid JSON in a file of another type is CSV as well.
    const QByteArray json = readAll(fixture(QStringLiteral("entries.json")));
    for (const QAEntry &e : QAImport::decode(QStringLiteral("list.csv"), json))
        QVERIFY(e.id != QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));

    // Ill-formed UTF-8 becomes U+FFFD.
    QCOMPARE(QAImport::decode(QStringLiteral("x.csv"), "h\nq\xFF,a").first().question, QStringLiteral("q\uFFFD"));
}

void TestQAImportExport::unreadableChoices()
{
    FakeFileChooser chooser;
    QVERIFY(!QAImport::chooseAndRead(chooser)); // cancelled
    QCOMPARE(chooser.openCalls, 1);

    chooser.openResult = m_dir.filePath(QStringLiteral("does-not-exist.csv"));
    QVERIFY(!QAImport::chooseAndRead(chooser));

    chooser.openResult = m_dir.path();
    QVERIFY(!QAImport::chooseAndRead(chooser));

    // A FIFO would block the reader forever.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    chooser.openResult = fifo;
    QVERIFY(!QAImport::chooseAndRead(chooser));
}

void TestQAImportExport::mergeRules_data()
{
    QTest::addColumn<Entries>("existing");
    QTest::addColumn<Entries>("imported");
    QTest::addColumn<Entries>("expected");

    const QAEntry a = withId(QStringLiteral("怎么申请退款？"), idA);
    const QAEntry b = withId(QStringLiteral("营业时间"), idB);

    QAEntry sameQuestion = withId(QStringLiteral(" 怎么 申请退款? "), idC, false);
    sameQuestion.answer = QStringLiteral("new answer");
    QTest::newRow("replaces in place, whole") << Entries{a, b} << Entries{sameQuestion} << Entries{sameQuestion, b};

    const QAEntry c = withId(QStringLiteral("新问题"), idC);
    QTest::newRow("appends new questions") << Entries{a} << Entries{c} << Entries{a, c};

    const QAEntry blank = withId(QStringLiteral(" \n\t"), idC);
    const QAEntry empty = withId(QString(), QUuid::createUuid());
    QTest::newRow("blank questions skipped") << Entries{a} << Entries{blank, empty} << Entries{a};
    QTest::newRow("nothing imported") << Entries{a} << Entries{} << Entries{a};

    const QAEntry first = withId(QStringLiteral("Hello World"), idB);
    const QAEntry later = withId(QStringLiteral("hello world？"), idC);
    QTest::newRow("later import replaces earlier one") << Entries{a} << Entries{first, later} << Entries{a, later};

    const QAEntry disabled = withId(QStringLiteral("营业时间"), idB, false);
    const QAEntry enabledAgain = withId(QStringLiteral("营业时间"), idC, true);
    QTest::newRow("replaces a disabled entry") << Entries{disabled} << Entries{enabledAgain} << Entries{enabledAgain};

    const QAEntry twinA = withId(QStringLiteral("重复"), idA);
    const QAEntry twinB = withId(QStringLiteral("重复"), idB);
    const QAEntry twinC = withId(QStringLiteral("重复"), idC);
    QTest::newRow("first of repeated existing questions") << Entries{twinA, twinB} << Entries{twinC}
                                                          << Entries{twinC, twinB};

    const QAEntry markOnly = withId(QStringLiteral("？"), idB);
    const QAEntry otherMark = withId(QStringLiteral("。"), idC);
    QTest::newRow("questions that normalise to empty match each other") << Entries{markOnly} << Entries{otherMark}
                                                                        << Entries{otherMark};
}

void TestQAImportExport::mergeRules()
{
    QFETCH(Entries, existing);
    QFETCH(Entries, imported);
    QAImport::merge(existing, imported);
    QTEST(existing, "expected");
}

void TestQAImportExport::mergeGivesCollidingIdsAFreshOne()
{
    const QAEntry a = withId(QStringLiteral("a"), idA);
    const QAEntry b = withId(QStringLiteral("b"), idB);

    // Same id as another entry, different question: appended with a new id.
    Entries entries{a, b};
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
    QAImport::merge(entries, {withId(QStringLiteral("a"), idC), withId(QStringLiteral("d"), idA)});
    QCOMPARE(entries.at(0).id, idC);
    QCOMPARE(entries.at(2).id, idA);
}

QTEST_APPLESS_MAIN(TestQAImportExport)
#include "tst_qaimportexport.moc"
