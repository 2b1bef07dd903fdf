#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <optional>

// The four-function calculator behind the calculator page. It works on texts:
// keys arrive as short texts ("7", "+", "−", "⌫", "AC", ...), the operand being
// typed is the display text, and results are formatted back into text.
// A plain value: the store keeps one and publishes what `input` reports.
class CalculatorEngine
{
public:
    // The published fields that a key assigned (also when the value stayed the same).
    enum class Field { Display = 0x1, Expression = 0x2, History = 0x4 };
    Q_DECLARE_FLAGS(Fields, Field)

    static constexpr int historyLimit = 30;
    static constexpr int maxTypedLength = 24; // display characters before digits are ignored

    // Handles one key; unknown texts (also "-", "*", "/") are ignored.
    Fields input(const QString &key);

    const QString &display() const { return m_display; }
    const QString &expression() const { return m_expression; }
    // One line per evaluation, newest first.
    const QStringList &history() const { return m_history; }
    // The page's clear button assigns the history directly; nothing else changes.
    void setHistory(const QStringList &history) { m_history = history; }

    bool isPending() const { return m_accumulator.has_value(); }
    bool startsNewEntry() const { return m_startsNewEntry; }

    // Integral values in [-2^63, 2^63) as plain integers, everything else
    // (fractions, huge values, infinities) like C's "%.10g".
    static QString format(double value);
    // Whole-text decimal number: optional sign, digits, optional fraction,
    // optional exponent. "5." parses; "", "-", " 5", "inf", "nan", "0x10" do not.
    static std::optional<double> parse(const QString &text);
    // The operator's result; division by zero gives 0, unknown operators give `right`.
    static double apply(const QString &op, double left, double right);
    // A non-empty text all of whose characters are numeric (Unicode Numeric_Type),
    // so Arabic-Indic digits, "½" and "三" count as well.
    static bool isDigitText(const QString &text);
    static bool isNumericCodePoint(char32_t codePoint);

private:
    Fields clear();
    Fields backspace();
    Fields percent();
    Fields changeSign();
    Fields setOperator(const QString &op);
    Fields equals();
    Fields decimalPoint();
    Fields digit(const QString &key);
    Fields refreshExpression();

    QString m_display = QStringLiteral("0");
    QString m_expression;
    QStringList m_history;
    // Set and cleared together: the pending operation.
    std::optional<double> m_accumulator;
    QString m_operator;
    bool m_startsNewEntry = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CalculatorEngine::Fields)
