/*
 * Edits a long text through a shown beginning of limited length, then compares what the view shows
 * with the whole text. The two can differ in more than the hidden rest: when an edit brings a CR
 * next to an LF, the whole text stores them in swapped order, because a CRLF would count as one
 * break instead of two. The second test moves a piece out and back to check that this distinction
 * survives.
 */
#include "PartlyShownText.h"

#include <QtTest>

// A long text edited through its shown beginning: the rest stays after it,
// and the line breaks stay as many as they were.
class TestPartlyShownText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsTheBeginningAndKeepsTheRest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("shown"); // after the edit, as the view shows it
        QTest::addColumn<QString>("whole");

        // A limit of 3 falls between the two UTF-16 units of the emoji, so the cut moves back to
        // 2. The edit is empty, leaving only the cut to test.
        QTest::newRow("a surrogate pair is not cut in two")
            << QStringLiteral("ab\U0001F600cd") << 3 << 0 << 0 << QString() << QStringLiteral("ab")
            << QStringLiteral("ab\U0001F600cd");
        QTest::newRow("a CRLF is not cut in two")
            << QStringLiteral("ab\r\ncd") << 3 << 0 << 0 << QString() << QStringLiteral("ab") << QStringLiteral("ab\r\ncd");
        // The shown part grows to four characters with a limit of 3: the limit places the first
        // cut and does not cap later edits.
        QTest::newRow("typed into the beginning") << QStringLiteral("abcdef") << 3 << 1 << 1 << QStringLiteral("XY")
                                                  << QStringLiteral("aXYc") << QStringLiteral("aXYcdef");
        QTest::newRow("the beginning emptied") << QStringLiteral("abcdef") << 3 << 0 << 3 << QString() << QString()
                                               << QStringLiteral("def");
        // Removing X leaves "a\r" in front of "\nb". Joined as they are, they would make one CRLF,
        // so the whole text becomes "a\n\rb" and keeps two breaks.
        QTest::newRow("a CR of the beginning meets an LF of the rest")
            << QStringLiteral("a\rX\nb") << 3 << 2 << 1 << QString() << QStringLiteral("a\r") << QStringLiteral("a\n\rb");
        QTest::newRow("a CR typed before an LF of the rest")
            << QStringLiteral("aX\nb") << 2 << 1 << 1 << QStringLiteral("\r") << QStringLiteral("a\r") << QStringLiteral("a\n\rb");
        // The limit covers the whole text. Replacing "X\rY" gives CR, LF, CR, LF in the view, four
        // separate breaks; the whole text puts both LFs first so that no CR precedes an LF.
        QTest::newRow("CRs and LFs brought together at both edges")
            << QStringLiteral("\rX\rY\n") << 5 << 1 << 3 << QStringLiteral("\n\r") << QStringLiteral("\r\n\r\n")
            << QStringLiteral("\n\n\r\r");
        // This CRLF was one break from the start and the edit does not touch it, so its order is
        // kept.
        QTest::newRow("a CRLF that was there stays") << QStringLiteral("a\r\nb") << 4 << 3 << 1 << QStringLiteral("c")
                                                     << QStringLiteral("a\r\nc") << QStringLiteral("a\r\nc");
    }
    void editsTheBeginningAndKeepsTheRest()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, with);
        QFETCH(QString, shown);
        QFETCH(QString, whole);
        PartlyShownText partly(text, limit);
        partly.replace(from, length, with);
        QCOMPARE(partly.shown(), shown);
        QCOMPARE(partly.text(), whole);
        // Swapping breaks does not change the length, so a shorter shown text means that a rest is
        // hidden.
        QCOMPARE(partly.isCut(), shown.size() < whole.size());
    }

    // A piece taken out and put back leaves the text as it was: breaks kept
    // apart stay apart, and a "\r\n" stays one.
    void aPieceGoesBackAsItWas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("from"); // an edit first: what it brings together is kept apart
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("with");
        QTest::addColumn<int>("pieceFrom");
        QTest::addColumn<int>("pieceTo");

        // The LF is typed after the CR, so the two are separate breaks. The next row shows the
        // same characters as one real CRLF, which is why a plain string could not carry the piece.
        QTest::newRow("a CR and an LF kept apart") << QStringLiteral("一\r二") << 3 << 2 << 0 << QStringLiteral("\n") << 1 << 3;
        QTest::newRow("a CRLF") << QStringLiteral("一\r\n二") << 4 << 0 << 0 << QString() << 1 << 3;
        // The edit turns the middle into CR, LF, CR, LF, and the piece from 1 to 5 takes all four
        // breaks.
        QTest::newRow("CRs and LFs kept apart inside and at both edges")
            << QStringLiteral("a\rX\rY\nb") << 7 << 2 << 3 << QStringLiteral("\n\r") << 1 << 5;
        // The piece is the CR alone, whose neighbour LF lies in the hidden rest, so putting it
        // back must again keep them apart.
        QTest::newRow("a CR before an LF of the rest")
            << QStringLiteral("a\rX\nb") << 3 << 2 << 1 << QString() << 1 << 2;
    }
    void aPieceGoesBackAsItWas()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, with);
        QFETCH(int, pieceFrom);
        QFETCH(int, pieceTo);
        PartlyShownText partly(text, limit);
        partly.replace(from, length, with);
        // Recorded after the first edit, since that is the state the round trip has to restore.
        const QString shown = partly.shown();
        const QString whole = partly.text();

        // Must be taken before the removal, while the range still holds the text and the knowledge
        // of which breaks belong together.
        const PartlyShownText::Piece piece = partly.piece(pieceFrom, pieceTo);
        partly.replace(pieceFrom, pieceTo - pieceFrom, QString());
        // Length 0 makes this a pure insertion at the place the piece came from.
        partly.replace(pieceFrom, 0, piece);
        QCOMPARE(partly.shown(), shown);
        QCOMPARE(partly.text(), whole);
    }
};

// Only strings are handled, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestPartlyShownText)
#include "tst_partlyshowntext.moc"
