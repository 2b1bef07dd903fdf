/*
 * Turns key texts into edits of the display text and reports which fields a key assigned. `input`
 * matches the fixed keys first and takes a remaining numeric text as a digit. Digits and the point
 * edit the display; an operator keeps its parsed value as the left operand, and equals parses the
 * display again as the right one. `m_startsNewEntry` decides whether typing replaces the display
 * or appends to it, so an operator and equals both set it.
 */
#include "CalculatorEngine.h"

#include "UnicodeText.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <locale.h>

namespace {

const QString keyClear = QStringLiteral("AC");
const QString keyBackspace = QStringLiteral("\u232B");
const QString keyPercent = QStringLiteral("%");
const QString keySign = QStringLiteral("\u00B1");
const QString keyPlus = QStringLiteral("+");
const QString keyMinus = QStringLiteral("\u2212");
const QString keyTimes = QStringLiteral("\u00D7");
const QString keyDivide = QStringLiteral("\u00F7");
const QString keyEquals = QStringLiteral("=");
const QString keyPoint = QStringLiteral(".");


bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Moves `i` past the run of digits and returns its length; `parse` reads 0 as "a digit was
// required here".
int countAsciiDigits(const QString &text, qsizetype &i)
{
    int count = 0;
    while (i < text.size() && isAsciiDigit(text.at(i))) {
        ++i;
        ++count;
    }
    return count;
}

// `text` must not be empty. A surrogate without its partner is returned as its own value.
char32_t firstCodePoint(QStringView text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

} // namespace

CalculatorEngine::Fields CalculatorEngine::input(const QString &key)
{
    if (key == keyClear)
        return clear();
    if (key == keyBackspace)
        return backspace();
    if (key == keyPercent)
        return percent();
    if (key == keySign)
        return changeSign();
    if (key == keyPlus || key == keyMinus || key == keyTimes || key == keyDivide)
        return setOperator(key);
    if (key == keyEquals)
        return equals();
    if (key == keyPoint)
        return decimalPoint();
    if (isDigitText(key))
        return digit(key);
    return {};
}

CalculatorEngine::Fields CalculatorEngine::clear()
{
    m_display = QStringLiteral("0");
    m_expression.clear();
    m_accumulator.reset();
    m_operator.clear();
    m_startsNewEntry = true;
    return Field::Display | Field::Expression;
}

CalculatorEngine::Fields CalculatorEngine::backspace()
{
    if (m_startsNewEntry)
        return {};
    // Cuts by grapheme, so a digit made of several UTF-16 units goes as a whole: "12" becomes "1",
    // then "0". That "0" is replaced by the next digit, not extended.
    if (UnicodeText::graphemeCount(m_display) >= 2) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_display);
        finder.toEnd();
        m_display.truncate(finder.toPreviousBoundary());
    } else {
        m_display = QStringLiteral("0");
    }
    return Field::Display;
}

// Divides the displayed number by 100 without regard to the left operand: with "200 +" pending and
// 10 typed, the display becomes 0.1.
CalculatorEngine::Fields CalculatorEngine::percent()
{
    const std::optional<double> value = parse(m_display);
    if (!value)
        return {};
    m_display = format(*value / 100.0);
    return Field::Display | refreshExpression();
}

CalculatorEngine::Fields CalculatorEngine::changeSign()
{
    const std::optional<double> value = parse(m_display);
    if (!value)
        return {};
    m_display = format(-*value);
    return Field::Display | refreshExpression();
}

// 2 + 3 × 4 = gives 8: the × replaces the +, the left operand stays 2 and the 3 is dropped. A
// display that does not parse counts as 0 on the left.
CalculatorEngine::Fields CalculatorEngine::setOperator(const QString &op)
{
    // No chained evaluation: a pending left operand stays, only the operator changes.
    if (!m_accumulator)
        m_accumulator = parse(m_display).value_or(0.0);
    m_operator = op;
    m_startsNewEntry = true;
    m_expression = format(*m_accumulator) + u' ' + m_operator;
    return Field::Expression;
}

CalculatorEngine::Fields CalculatorEngine::equals()
{
    if (!m_accumulator)
        return {};
    // The display still holds the left number right after an operator, so 5 + = computes 5 + 5.
    const std::optional<double> right = parse(m_display);
    if (!right)
        return {};
    const double result = apply(m_operator, *m_accumulator, *right);
    const QString line = format(*m_accumulator) + u' ' + m_operator + u' ' + format(*right);
    const QString formattedResult = format(result);
    m_expression = line + QStringLiteral(" =");
    m_history.prepend(line + QStringLiteral(" = ") + formattedResult);
    // New lines go in front, so cutting the tail drops the oldest ones.
    if (m_history.size() > historyLimit)
        m_history.resize(historyLimit);
    m_display = formattedResult;
    // With no left operand kept, the next operator takes the result from the display: 2 + 3 = ×
    // continues with "5 ×".
    m_accumulator.reset();
    m_operator.clear();
    m_startsNewEntry = true;
    return Field::Display | Field::Expression | Field::History;
}

CalculatorEngine::Fields CalculatorEngine::decimalPoint()
{
    if (m_startsNewEntry) {
        m_display = QStringLiteral("0.");
        m_startsNewEntry = false;
        return Field::Display;
    }
    if (m_display.contains(u'.'))
        return {};
    m_display += u'.';
    return Field::Display;
}

CalculatorEngine::Fields CalculatorEngine::digit(const QString &key)
{
    Fields changed;
    // Replacing a lone "0" avoids leading zeros: 0, 0, 7 gives "7". "0." is a different text, so
    // digits after it are appended.
    if (m_startsNewEntry || m_display == QLatin1String("0")) {
        m_display = key;
        m_startsNewEntry = false;
        changed |= Field::Display;
    } else if (UnicodeText::graphemeCount(m_display) < maxTypedLength) {
        m_display += key;
        changed |= Field::Display;
    }
    return changed | refreshExpression();
}

CalculatorEngine::Fields CalculatorEngine::refreshExpression()
{
    if (m_accumulator) {
        // The operand is shown as typed, so "0." stays visible while typing.
        m_expression = format(*m_accumulator) + u' ' + m_operator + u' ' + m_display;
        return Field::Expression;
    }
    // Reached without a pending operation. Percent or sign right after equals clears the finished
    // line; a digit has already reset the flag, so the line stays.
    if (m_startsNewEntry) {
        m_expression.clear();
        return Field::Expression;
    }
    return {};
}

QString CalculatorEngine::format(double value)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    // The range is tested before the cast because converting a double outside qint64 is undefined.
    // 2^63 itself does not fit, hence the strict upper bound. Infinity fails the range and NaN the
    // equality, so both go on to to_chars.
    if (value == std::round(value) && value >= -twoTo63 && value < twoTo63)
        return QString::number(static_cast<qint64>(value)); // -0.0 becomes "0"

    // std::to_chars is "%.10g" in the C locale whatever setlocale says.
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value,
                                      std::chars_format::general, 10);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Checks the whole grammar before converting, because strtod alone would also accept leading
// spaces, hexadecimal, "inf" and trailing text. Digits on both sides of the point are counted
// together, so ".5" and "5." pass and "." does not.
std::optional<double> CalculatorEngine::parse(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    int mantissaDigits = countAsciiDigits(text, i);
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        mantissaDigits += countAsciiDigits(text, i);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        if (countAsciiDigits(text, i) == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // The text is plain ASCII now. strtod_l rounds correctly and, unlike
    // from_chars, gives infinity or zero for exponents beyond the range.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toLatin1();
    return strtod_l(bytes.constData(), nullptr, cLocale);
}

// The operators are the key texts, so minus is U+2212; an ASCII "-" counts as unknown.
double CalculatorEngine::apply(const QString &op, double left, double right)
{
    if (op == keyPlus)
        return left + right;
    if (op == keyMinus)
        return left - right;
    if (op == keyTimes)
        return left * right;
    if (op == keyDivide)
        return right == 0.0 ? 0.0 : left / right;
    return right;
}

bool CalculatorEngine::isNumericCodePoint(char32_t codePoint)
{
    return UnicodeText::hasNumericType(codePoint);
}

// Accepts more than `parse` does: "½" can be typed into the display, but equals, percent and sign
// then leave everything unchanged.
bool CalculatorEngine::isDigitText(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A character is numeric when its base is; combining marks ride along.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (!isNumericCodePoint(firstCodePoint(QStringView(text).mid(start, end - start))))
            return false;
        start = end;
    }
    return true;
}

