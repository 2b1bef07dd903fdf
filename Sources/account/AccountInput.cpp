/*
 * Turns text typed into the sign-in forms into the form that is sent on, or rejects it. Both
 * normalizers clean the text first and match the pattern afterwards, so the string they return is
 * exactly the one that was tested. The patterns are compiled on first use and then shared.
 */
#include "AccountInput.h"

#include "UnicodeText.h"

#include <QRegularExpression>

namespace AccountInput {

namespace {

// Whole-text tests. \d and \s follow Unicode (full-width digits are digits);
// [0-9] and [3-9] stay ASCII.
const QRegularExpression &phonePattern()
{
    static const QRegularExpression re(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return re;
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &smsCodePattern()
{
    static const QRegularExpression re(QStringLiteral("\\A\\d{6}\\z"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

bool sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::optional<QString> normalizePhone(const QString &phoneInput)
{
    QString s;
    s.reserve(phoneInput.size());
    for (const QChar c : phoneInput) {
        if (!c.isSpace() && c != u'-')
            s.append(c);
    }
    if (s.startsWith(QStringLiteral("+86")))
        s.remove(0, 3);
    // 13 is "86" plus eleven digits, so "86 139-0000-0000" becomes "13900000000".
    if (s.startsWith(QStringLiteral("86")) && UnicodeText::graphemeCount(s) == 13)
        s.remove(0, 2);
    if (!phonePattern().match(s).hasMatch())
        return std::nullopt;
    return s;
}

std::optional<QString> normalizeEmail(const QString &emailInput)
{
    const QString s = emailInput.trimmed().toLower();
    if (!emailPattern().match(s).hasMatch())
        return std::nullopt;
    return s;
}

bool isSmsCode(const QString &code)
{
    return smsCodePattern().match(code).hasMatch();
}

} // namespace AccountInput
