/*
 * Compares the TextLines functions with answers worked out from the whole text, so that measuring
 * only a start can't change what is shown. For single lines the reference is QFontMetricsF run
 * over the full string; for wrapped text it is the same wrap call without a line count. Sizes are
 * in UTF-16 units, and the long rows come from one helper that repeats a piece. Each data function
 * fills the rows that the test of the same name fetches.
 */
#include "TextLines.h"

#include <QFontMetricsF>
#include <QtTest>

// Lines and labels measure only the start of a long text: what they show
// must be what measuring the whole text shows.
class TestTextLines : public QObject
{
    Q_OBJECT

    static QString longText(const QString &piece, qsizetype size)
    {
        // The extra copy covers the remainder, and the cut then gives the exact size: "ok\n" to
        // 100000 makes 33334 copies, 100002 units, less 2. The piece must not be empty, as its
        // size is the divisor.
        QString text = piece.repeated(size / piece.size() + 1);
        text.truncate(size);
        return text;
    }

private Q_SLOTS:
    void oneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        const QString ascii = longText(QStringLiteral("INFO request id=7 served in 4 ms path=/api/v1/items "), 20000);
        const QString chinese = longText(QStringLiteral("这是一段很长的中文日志内容，"), 20000);
        const QString emoji = longText(QStringLiteral("\U0001F600 "), 20000);
        QTest::newRow("short, fits") << QStringLiteral("alpha beta") << qreal(300);
        QTest::newRow("short, cut") << QStringLiteral("alpha beta gamma delta") << qreal(60);
        QTest::newRow("long, narrow") << ascii << qreal(50);
        QTest::newRow("long, a row") << ascii << qreal(316);
        QTest::newRow("long, a wide screen") << ascii << qreal(3000);
        QTest::newRow("long Chinese") << chinese << qreal(316);
        QTest::newRow("long, outside the basic plane") << emoji << qreal(316);
        // The text has a positive advance, so at width 0 it can't fit and the clamped width is 0.
        QTest::newRow("no room") << ascii << qreal(0);
    }
    void oneLine()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        const QFontMetricsF metrics(QFont(QStringLiteral("Noto Sans CJK SC"), 13));
        QCOMPARE(TextLines::elided(text, metrics, width), metrics.elidedText(text, Qt::ElideRight, width));
        QCOMPARE(TextLines::fits(text, metrics, width), metrics.horizontalAdvance(text) <= width);
        QCOMPARE(TextLines::width(text, metrics, width), qMin(metrics.horizontalAdvance(text), width));
    }

    // On a line wider than the measured start, the start shows with "…".
    void lineWiderThanTheStart()
    {
        const QFontMetricsF metrics(QFont(QStringLiteral("Noto Sans CJK SC"), 13));
        const QString text = longText(QStringLiteral("abc "), 6 * 1024 * 1024);
        const QString shown = TextLines::elided(text, metrics, 1e6);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(shown.chopped(1)));
        // The one unit over the limit is for the "…" itself.
        QVERIFY(shown.size() <= TextLines::shownLimit + 1);
        QVERIFY(!TextLines::fits(text, metrics, 1e6));
    }

    void startNeverSplitsACharacter()
    {
        // The emoji is a surrogate pair, so the text is one unit over the limit and a cut exactly
        // at the limit would keep half of it. The prefix has to stop one unit earlier.
        const QString text = QString(TextLines::shownLimit - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600");
        const QString part = TextLines::prefix(text);
        QCOMPARE(part.size(), TextLines::shownLimit - 1);
        QCOMPARE(TextLines::prefix(QStringLiteral("abc")), QStringLiteral("abc"));
    }

    void fewLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("short") << QStringLiteral("alpha beta") << 300;
        QTest::newRow("long words") << longText(QStringLiteral("served in four ms "), 100000) << 300;
        QTest::newRow("one long word") << longText(QStringLiteral("x"), 100000) << 300;
        QTest::newRow("many short lines") << longText(QStringLiteral("ok\n"), 100000) << 300;
        QTest::newRow("long Chinese") << longText(QStringLiteral("这是一段很长的中文日志内容，"), 100000) << 200;
    }
    void fewLines()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        const QFont font(QStringLiteral("Noto Sans CJK SC"), 13);
        const QStringList all = TextLines::wrap(text, font, width);
        const QStringList three = TextLines::wrap(text, font, width, 3);
        // The lines before the last are the whole text's; the last one is cut
        // with "…" when more follows.
        QCOMPARE(three.mid(0, 2), all.mid(0, 2));
        // Three lines or fewer means nothing was left out, so the limited call must match in full,
        // with no added "…".
        if (all.size() > 3) {
            QCOMPARE(three.size(), 3);
            QVERIFY(three.last().endsWith(QChar(0x2026)));
        } else {
            QCOMPARE(three, all);
        }
    }
};

QTEST_MAIN(TestTextLines)
#include "tst_textlines.moc"
