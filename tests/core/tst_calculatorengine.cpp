/*
 * Checks the calculator engine by feeding it key texts and comparing its display, expression line
 * and history with expected texts. The key tests build a new engine per data row, so no state
 * passes from one row to the next. Further tables check what input() reports as changed, and the
 * static number formatting, parsing and digit recognition that the key results rest on. Expected
 * values are written out as literals, so a change in rounding or in a sign character shows up as a
 * failed row.
 */
#include "CalculatorEngine.h"

#include <QTest>

// Keys are given as one text separated by blanks; "⌫", "−", "×", "÷", "±"
// are the calculator's own key texts.
static QStringList keys(const QString &sequence)
{
    return sequence.split(u' ', Qt::SkipEmptyParts);
}

// Gives blank-separated text to be passed through keys(): "9" three times is "9 9 9", which
// becomes three key presses and not one three-digit key.
static QString repeat(const QString &key, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(key);
    return list.join(u' ');
}

class TestCalculatorEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keySequences_data();
    void keySequences();
    void historyKeepsThirtyNewestFirst();
    void historyClearedByThePage();
    void reportedFields_data();
    void reportedFields();
    void format_data();
    void format();
    void parse_data();
    void parse();
    void digitTexts_data();
    void digitTexts();
};

// A row holds the keys pressed, then the display, the expression line and the history, newest
// entry first, as they stand after the last key.
void TestCalculatorEngine::keySequences_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("history");

    const QStringList none;
    QTest::newRow("start") << QStringList() << "0" << "" << none;
    QTest::newRow("leading zeros") << keys("0 0 5") << "5" << "" << none;
    QTest::newRow("point first") << keys(". 5") << "0.5" << "" << none;
    QTest::newRow("second point ignored") << keys("7 . .") << "7." << "" << none;
    QTest::newRow("24 characters at most") << keys(repeat("9", 30)) << QString(24, u'9') << "" << none;
    // The point is still taken after the 24th digit, so the display can reach 25 characters.
    QTest::newRow("point after 24 digits") << keys(repeat("1", 30) + " .") << QString(24, u'1') + "." << "" << none;
    QTest::newRow("backspace") << keys("1 2 ⌫") << "1" << "" << none;
    QTest::newRow("backspace last digit") << keys("9 ⌫") << "0" << "" << none;
    // A result is not typed text, so backspace leaves the 8 and its expression alone.
    QTest::newRow("backspace after equals") << keys("5 + 3 = ⌫") << "8" << "5 + 3 =" << QStringList{"5 + 3 = 8"};
    QTest::newRow("backspace before anything") << keys("⌫") << "0" << "" << none;
    QTest::newRow("equals repeats the left operand") << keys("5 + =") << "10" << "5 + 5 =" << QStringList{"5 + 5 = 10"};
    // The second operator replaces the first without calculating: 2 stays the left operand, 3 is
    // dropped, and 2 × 4 gives 8.
    QTest::newRow("operator never chains") << keys("2 + 3 × 4 =") << "8" << "2 × 4 =" << QStringList{"2 × 4 = 8"};
    QTest::newRow("second operator replaces") << keys("2 + 3 ×") << "3" << "2 ×" << none;
    QTest::newRow("division by zero") << keys("8 ÷ 0 =") << "0" << "8 ÷ 0 =" << QStringList{"8 ÷ 0 = 0"};
    QTest::newRow("one third") << keys("1 ÷ 3 =") << "0.3333333333" << "1 ÷ 3 =" << QStringList{"1 ÷ 3 = 0.3333333333"};
    // The double sum is 0.30000000000000004; ten significant digits bring it back to 0.3.
    QTest::newRow("binary fraction rounding")
        << keys("0 . 1 + 0 . 2 =") << "0.3" << "0.1 + 0.2 =" << QStringList{"0.1 + 0.2 = 0.3"};
    QTest::newRow("subtraction") << keys("3 − 5 =") << "-2" << "3 − 5 =" << QStringList{"3 − 5 = -2"};
    QTest::newRow("percent") << keys("5 0 %") << "0.5" << "" << none;
    // The percent result can be typed on: 50 becomes 0.5, and the next 5 makes it 0.55.
    QTest::newRow("digit after percent extends") << keys("5 0 % 5") << "0.55" << "" << none;
    // Percent divides by 100 and does not look at the left operand, so 10 becomes 0.1 and not 5, a
    // tenth of 50.
    QTest::newRow("percent of the right operand") << keys("5 0 + 1 0 %") << "0.1" << "50 + 0.1" << none;
    // A sign change after equals clears the expression line, while a digit typed there, two rows
    // down, keeps it.
    QTest::newRow("sign change after equals") << keys("2 + 3 = ±") << "-5" << "" << QStringList{"2 + 3 = 5"};
    QTest::newRow("sign change of zero") << keys("0 ±") << "0" << "" << none;
    QTest::newRow("typing after equals keeps expression") << keys("2 + 3 = 7") << "7" << "2 + 3 =" << QStringList{"2 + 3 = 5"};
    QTest::newRow("operand shown as typed") << keys("2 + 0 . 5") << "0.5" << "2 + 0.5" << none;
    QTest::newRow("equals without operator") << keys("4 =") << "4" << "" << none;
    QTest::newRow("AC keeps history") << keys("1 + 1 = 3 × AC") << "0" << "" << QStringList{"1 + 1 = 2"};
    // The ASCII signs are ignored, so 6 and 2 join into one number.
    QTest::newRow("hyphen, star and slash are not keys") << keys("6 - * / 2") << "62" << "" << none;
    QTest::newRow("unknown text ignored") << keys("4 x") << "4" << "" << none;
    // Results past ten significant digits and past 2^63.
    QTest::newRow("product beyond 2^63")
        << keys("9 9 9 9 9 9 9 9 9 9 9 × 9 9 9 9 9 9 9 9 9 9 9 =") << "1e+22"
        << "99999999999 × 99999999999 =" << QStringList{"99999999999 × 99999999999 = 1e+22"};
    QTest::newRow("ten to the eighteenth")
        << keys("1 " + repeat("0", 18) + " + 0 =") << "1" + QString(18, u'0')
        << "1" + QString(18, u'0') + " + 0 =" << QStringList{"1" + QString(18, u'0') + " + 0 = 1" + QString(18, u'0')};
    // The typed number is 2^63 - 1, whose nearest double is 2^63. Negated, it is the lowest 64-bit
    // integer and is still written in full.
    QTest::newRow("2^63 typed, then negated")
        << keys("9 2 2 3 3 7 2 0 3 6 8 5 4 7 7 5 8 0 7 ±") << "-9223372036854775808" << "" << none;
    // The display keeps the typed digits, but the expression line formats the parsed double 2^63,
    // which is past the 64-bit range and so gets an exponent.
    QTest::newRow("2^63 on the expression line")
        << keys("9 2 2 3 3 7 2 0 3 6 8 5 4 7 7 5 8 0 7 +") << "9223372036854775807" << "9.223372037e+18 +" << none;
    // Twenty nines parse to 1e20, and a hundredth of that is 1e18, which fits a 64-bit integer and
    // is written without an exponent.
    QTest::newRow("20 digits then percent")
        << keys(repeat("9", 20) + " %") << "1000000000000000000" << "" << none;
    // 123456789.25 is exact in binary and lies halfway between .2 and .3 at the tenth digit; the
    // tie goes to the even digit 2.
    QTest::newRow("rounds like %.10g")
        << keys("1 2 3 4 5 6 7 8 9 . 2 5 + 0 =") << "123456789.2" << "123456789.2 + 0 =" << QStringList{"123456789.2 + 0 = 123456789.2"};
    // The number has eleven integer digits, one more than the ten kept, so it switches to an
    // exponent and the trailing zero is dropped.
    QTest::newRow("fraction with ten integer digits")
        << keys("1 2 3 4 5 6 7 8 9 0 1 . 5 + 0 =") << "1.23456789e+10" << "1.23456789e+10 + 0 =" << QStringList{"1.23456789e+10 + 0 = 1.23456789e+10"};
    QTest::newRow("small quotient")
        << keys("1 ÷ 3 0 0 0 0 0 =") << "3.333333333e-06" << "1 ÷ 300000 =" << QStringList{"1 ÷ 300000 = 3.333333333e-06"};
    // The sign change works on the displayed text, so 1e-05 has to be readable by parse() for the
    // result to become -1e-05.
    QTest::newRow("exponent display parses again")
        << keys("0 . 0 0 0 0 1 + 0 = ±") << "-1e-05" << "" << QStringList{"1e-05 + 0 = 1e-05"};
    // Each operator and equals pair squares the number: 1e24, 1e48, 1e96, 1e192, then infinity.
    // The sign and percent keys leave "inf" as it is, since that text does not parse.
    QTest::newRow("overflow to infinity, then nothing parses")
        << keys(repeat("9", 24) + " × = × = × = × = ± %") << "inf" << "1e+192 × 1e+192 ="
        << QStringList{"1e+192 × 1e+192 = inf", "1e+96 × 1e+96 = 1e+192", "1e+48 × 1e+48 = 1e+96", "1e+24 × 1e+24 = 1e+48"};
    QTest::newRow("infinity as left operand counts as 0")
        << keys(repeat("9", 24) + " × = × = × = × = + 2 =") << "2" << "0 + 2 ="
        << QStringList{"0 + 2 = 2", "1e+192 × 1e+192 = inf", "1e+96 × 1e+96 = 1e+192", "1e+48 × 1e+48 = 1e+96", "1e+24 × 1e+24 = 1e+48"};
    // Digit texts beyond ASCII are typed but do not parse.
    QTest::newRow("Arabic-Indic digit") << keys("٣") << "٣" << "" << none;
    // A left operand that does not parse counts as 0, while in the next row an unparsable right
    // operand makes equals do nothing and leaves the operation pending.
    QTest::newRow("non-ASCII operand is 0") << keys("٣ + 2 =") << "2" << "0 + 2 =" << QStringList{"0 + 2 = 2"};
    QTest::newRow("non-ASCII right operand keeps pending") << keys("4 + ½ =") << "½" << "4 + ½" << none;
    QTest::newRow("multi-digit key text") << keys("12 34") << "1234" << "" << none;
    // The last key is a 5 with a combining accent, two code units. Removing one unit would leave
    // 125; ignoring the key would leave 1 after the backspace.
    QTest::newRow("backspace removes a whole character")
        << QStringList{"1", "2", QStringLiteral("5\u0301"), "⌫"} << "12" << "" << none;
}

void TestCalculatorEngine::keySequences()
{
    QFETCH(QStringList, input);
    CalculatorEngine engine;
    for (const QString &key : input)
        engine.input(key);
    QTEST(engine.display(), "display");
    QTEST(engine.expression(), "expression");
    QTEST(engine.history(), "history");
}

// Runs n + 0 for 1 to 31. The 31st entry pushes out the oldest, 1 + 0 = 1, so the list ends with
// 2.
void TestCalculatorEngine::historyKeepsThirtyNewestFirst()
{
    CalculatorEngine engine;
    for (int i = 1; i <= 31; ++i) {
        for (const QChar digit : QString::number(i))
            engine.input(QString(digit));
        for (const QString &key : keys("+ 0 ="))
            engine.input(key);
    }
    QCOMPARE(engine.history().size(), 30);
    QCOMPARE(engine.history().first(), QStringLiteral("31 + 0 = 31"));
    QCOMPARE(engine.history().last(), QStringLiteral("2 + 0 = 2"));
}

// Emptying the history must not disturb the pending operation: 42, carried over from 6 × 7, is
// still the left operand, so equals gives 43 and records a single entry.
void TestCalculatorEngine::historyClearedByThePage()
{
    CalculatorEngine engine;
    for (const QString &key : keys("6 × 7 = + 1"))
        engine.input(key);
    engine.setHistory({});
    QVERIFY(engine.history().isEmpty());
    engine.input(QStringLiteral("="));
    QCOMPARE(engine.display(), QStringLiteral("43"));
    QCOMPARE(engine.history(), QStringList{"42 + 1 = 43"});
}

// The last column is the set of fields that input() returns for the one key pressed after the
// "before" keys; 0 means that nothing changed.
void TestCalculatorEngine::reportedFields_data()
{
    using F = CalculatorEngine::Field;
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("fields");

    // AC reports both fields even on a new engine, where the texts are already "0" and empty.
    QTest::newRow("AC") << QStringList() << "AC" << int(F::Display | F::Expression);
    QTest::newRow("first digit") << QStringList() << "5" << int(F::Display);
    QTest::newRow("digit while entering") << keys("5") << "6" << int(F::Display);
    QTest::newRow("digit past the limit") << keys(repeat("1", 24)) << "1" << int(0);
    // The first digit of the right operand also shows on the expression line, as in 5 + 6, so two
    // fields change.
    QTest::newRow("digit of operand") << keys("5 +") << "6" << int(F::Display | F::Expression);
    QTest::newRow("operator") << keys("5") << "+" << int(F::Expression);
    QTest::newRow("equals") << keys("5 + 1") << "=" << int(F::Display | F::Expression | F::History);
    QTest::newRow("equals with nothing pending") << keys("5") << "=" << int(0);
    QTest::newRow("backspace in ready state") << QStringList() << "⌫" << int(0);
    QTest::newRow("second point") << keys("5 .") << "." << int(0);
    QTest::newRow("percent while entering") << keys("5") << "%" << int(F::Display);
    QTest::newRow("unknown") << QStringList() << "-" << int(0);
}

void TestCalculatorEngine::reportedFields()
{
    QFETCH(QStringList, before);
    QFETCH(QString, key);
    QFETCH(int, fields);
    CalculatorEngine engine;
    for (const QString &k : before)
        engine.input(k);
    // Only this last key is checked; what the earlier keys reported is dropped.
    QCOMPARE(int(engine.input(key)), fields);
}

// Whole values within the signed 64-bit range are written in full, others with ten significant
// digits as by %.10g; the rows sit on both sides of those limits.
void TestCalculatorEngine::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 42.0 << "42";
    QTest::newRow("negative integer") << -7.0 << "-7";
    QTest::newRow("10^18 without exponent") << 1e18 << "1000000000000000000";
    // The range is not symmetric: -2^63 fits a signed 64-bit integer, but 2^63 in the next row
    // does not.
    QTest::newRow("-2^63 is still an integer") << -9223372036854775808.0 << "-9223372036854775808";
    QTest::newRow("2^63 is not") << 9223372036854775808.0 << "9.223372037e+18";
    QTest::newRow("infinity") << qInf() << "inf";
    QTest::newRow("negative infinity") << -qInf() << "-inf";
    QTest::newRow("NaN") << qQNaN() << "nan";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("ten digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("rounding at the tenth digit") << 123456789.25 << "123456789.2";
    // A tie again: the last kept digit 0 is even, so the half is dropped. With ten integer digits
    // there is no exponent yet.
    QTest::newRow("half to even") << 1234567890.5 << "1234567890";
    QTest::newRow("exponent from 10 digits on") << 12345678901.5 << "1.23456789e+10";
    QTest::newRow("1e-4 fixed") << 0.0001 << "0.0001";
    QTest::newRow("below 1e-4 exponent") << 0.00001234 << "1.234e-05";
    QTest::newRow("negative fraction") << -2.5 << "-2.5";
    QTest::newRow("smallest subnormal") << 4.9406564584124654e-324 << "4.940656458e-324";
    // Rounding to ten digits goes up here, so the text names a number slightly above the largest
    // double.
    QTest::newRow("largest double") << 1.7976931348623157e308 << "1.797693135e+308";
}

void TestCalculatorEngine::format()
{
    QFETCH(double, value);
    QTEST(CalculatorEngine::format(value), "text");
}

// Accepted texts include unfinished entries such as "5." and the exponent form that format()
// writes. The value column has no meaning where parsing fails.
void TestCalculatorEngine::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "12" << true << 12.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("zero point") << "0." << true << 0.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("negative") << "-5" << true << -5.0;
    QTest::newRow("plus sign") << "+5" << true << 5.0;
    QTest::newRow("exponent") << "1e+22" << true << 1e22;
    QTest::newRow("negative exponent") << "3.333333333e-06" << true << 3.333333333e-06;
    QTest::newRow("leading zeros") << "-05" << true << -5.0;
    QTest::newRow("24 digits") << QString(24, u'9') << true << 1e24;
    // Too large a number parses to infinity, although the word "inf" itself is refused below.
    QTest::newRow("overflowing exponent") << "1e999" << true << qInf();
    QTest::newRow("subnormal") << "4.940656458e-324" << true << 4.9406564584124654e-324;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("lone minus") << "-" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("blank around") << " 5" << false << 0.0;
    QTest::newRow("trailing blank") << "5 " << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    // isDigitText() accepts this character, so it can be typed, yet it has no value as a number.
    QTest::newRow("Arabic-Indic digit") << "٣" << false << 0.0;
    QTest::newRow("full-width digit") << "５" << false << 0.0;
    QTest::newRow("grouping") << "1,000" << false << 0.0;
}

void TestCalculatorEngine::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(double, value);
    const std::optional<double> parsed = CalculatorEngine::parse(text);
    QCOMPARE(parsed.has_value(), parses);
    // QCOMPARE allows doubles a small relative difference, so the last bits are not checked.
    if (parses)
        QCOMPARE(*parsed, value);
}

// Digit here is wider than 0 to 9: characters with a numeric value count too, even letters such as
// 三, while 问 has no such value and fails.
void TestCalculatorEngine::digitTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digit");

    QTest::newRow("ASCII") << "7" << true;
    QTest::newRow("several") << "123" << true;
    QTest::newRow("Arabic-Indic") << "٣" << true;
    QTest::newRow("vulgar fraction") << "½" << true;
    QTest::newRow("Roman numeral letter") << "Ⅻ" << true;
    QTest::newRow("Han numeral") << "三" << true;
    // This one character takes two UTF-16 units, so a check unit by unit would miss it.
    QTest::newRow("mathematical digit outside the BMP") << QString::fromUcs4(U"\U0001D7D8") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letter") << "a" << false;
    QTest::newRow("digit and letter") << "1a" << false;
    QTest::newRow("Han letter") << "问" << false;
    QTest::newRow("point") << "." << false;
}

void TestCalculatorEngine::digitTexts()
{
    QFETCH(QString, text);
    QTEST(CalculatorEngine::isDigitText(text), "digit");
}

// No application object is created, so the engine has to work without an event loop.
QTEST_APPLESS_MAIN(TestCalculatorEngine)
#include "tst_calculatorengine.moc"
