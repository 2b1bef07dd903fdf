/*
 * Checks that a query is found in place in a field exactly when the field's full search form
 * contains it. Rows go through one function, which brings the typed text into its search form
 * before it calls matches(). The pair is tried alone, then with long filler around the field, and
 * last against the slow way of building the whole search form.
 */
#include "HistorySearch.h"

#include <QtTest>

// The history search looks into multi-megabyte texts at every keystroke:
// what it finds in place must be what the search form of the field holds.
class TestHistorySearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("expected");

        QTest::newRow("any case") << "Connection RESET by peer" << "reset BY" << true;
        QTest::newRow("absent") << "Connection reset by peer" << "zebra" << false;
        QTest::newRow("query longer than the field") << "ab" << "abc" << false;
        QTest::newRow("repeats before the match") << "abcabcabdabc" << "cabd" << true;
        // The first five letters fit at index 0, where "c" stands instead of "d", and again at
        // index 3, where the field ends.
        QTest::newRow("near miss at the end") << "abcabcab" << "abcabd" << false;
        QTest::newRow("line breaks and tabs") << "one\n\tTwo" << "\ttwo" << true;
        QTest::newRow("Chinese with ASCII") << "日志：ERROR 出现在第三行。" << "error 出现" << true;
        QTest::newRow("Chinese only") << "这是一段很长的中文日志内容，用来看看" << "中文日志" << true;
        QTest::newRow("Chinese absent") << "这是一段很长的中文日志内容" << "日志内容，" << false;
        QTest::newRow("decomposed field, composed query") << "Cafe\u0301 au lait" << "CAFÉ" << true;
        // The mark turns the last letter into "é", so the field no longer holds a plain "cafe".
        QTest::newRow("a mark composes the last letter") << "cafe\u0301" << "cafe" << false;
        QTest::newRow("full-width letters") << "ＡＢＣ公司" << "ａｂｃ" << true;
        QTest::newRow("Kelvin sign") << "273 \u212A" << "273 k" << true;
        QTest::newRow("dotted capital I") << "\u0130stanbul" << "i\u0307stanbul" << true;
        QTest::newRow("kana and its voicing mark") << "か\u3099き" << "がき" << true;
        QTest::newRow("outside the basic plane") << "\U0001F600 SMILE" << "smile" << true;
    }
    void matches()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, expected);
        const QString query = HistorySearch::searchForm(typed);
        QCOMPARE(HistorySearch::matches(field, query), expected);
        // Also inside a text of a few megabytes, before its end and at it.
        const QString filler = QString(QStringLiteral("INFO request served in 4 ms\n")).repeated(100000);
        // The filler is 2,800,000 characters long and contains none of the absent queries, so the
        // expected answer stays the same.
        QCOMPARE(HistorySearch::matches(filler + field + filler, query), expected);
        QCOMPARE(HistorySearch::matches(filler + field, query), expected);
        QCOMPARE(HistorySearch::matches(field, query), HistorySearch::searchForm(field).contains(query));
    }
};

QTEST_APPLESS_MAIN(TestHistorySearch)
#include "tst_historysearch.moc"
