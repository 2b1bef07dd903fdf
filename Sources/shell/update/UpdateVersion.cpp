/*
 * Turns dotted version texts into lists of integers and orders two of them number by number.
 * compareVersions passes both texts through versionParts, which asks pieceValue for one number per
 * non-empty piece. No text is rejected: a piece that cannot be read counts as 0, so a comparison
 * still gives an order.
 */
#include "UpdateVersion.h"

#include "UnicodeText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <iterator>

namespace UpdateVersion {

namespace {

char32_t firstScalar(QStringView s)
{
    const auto ucs4 = s.toUcs4();
    return ucs4.isEmpty() ? 0 : ucs4.first();
}

qint64 pieceValue(const QString &piece)
{
    // A user-perceived character counts when its first code point is numeric
    // (so a digit with a combining mark is kept, and then spoils the number).
    QString kept;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView character = QStringView(piece).mid(start, end - start);
        // Other characters are skipped rather than ending the number, so "v3" gives 3 and
        // "3-beta2" gives 32.
        if (UnicodeText::hasNumericType(firstScalar(character)))
            kept += character;
        start = end;
    }
    if (kept.isEmpty())
        return 0;
    qint64 value = 0;
    for (const QChar ch : std::as_const(kept)) {
        if (ch < u'0' || ch > u'9')
            return 0;
        const int digit = ch.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined and could not be
        // detected afterwards.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

QList<qint64> versionParts(const QString &text)
{
    QList<qint64> parts;
    const QStringList pieces = text.split(u'.', Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        parts.append(pieceValue(piece));
    return parts;
}

Order compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> pa = versionParts(a);
    const QList<qint64> pb = versionParts(b);
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The shorter list is padded with zeros: "1.2" against "1.2.1" compares 0 with 1 at the
        // third place and gives Ascending.
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? Order::Ascending : Order::Descending;
    }
    return Order::Same;
}

}
