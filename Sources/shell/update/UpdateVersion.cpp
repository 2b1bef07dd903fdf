#include "UpdateVersion.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <iterator>

namespace UpdateVersion {

namespace {

// Han ideographs that carry a numeric value (一, 三, 萬, 壹 ...) although their
// general category is a letter; together with the N* categories these are
// all characters with a numeric type.
constexpr char32_t kNumericIdeographs[] = {
    0x3405, 0x3483, 0x382A, 0x3B4D, 0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E5D, 0x4E8C, 0x4E94,
    0x4E96, 0x4EBF, 0x4EC0, 0x4EDF, 0x4EE8, 0x4F0D, 0x4F70, 0x5104, 0x5146, 0x5169, 0x516B,
    0x516D, 0x5341, 0x5343, 0x5344, 0x5345, 0x534C, 0x53C1, 0x53C2, 0x53C3, 0x53C4, 0x56DB,
    0x58F1, 0x58F9, 0x5E7A, 0x5EFE, 0x5EFF, 0x5F0C, 0x5F0D, 0x5F0E, 0x5F10, 0x62FE, 0x634C,
    0x67D2, 0x6F06, 0x7396, 0x767E, 0x8086, 0x842C, 0x8CAE, 0x8CB3, 0x8D30, 0x9621, 0x9646,
    0x964C, 0x9678, 0x96F6, 0xF96B, 0xF973, 0xF978, 0xF9B2, 0xF9D1, 0xF9D3, 0xF9FD, 0x20001,
    0x20064, 0x200E2, 0x20121, 0x2092A, 0x20983, 0x2098C, 0x2099C, 0x20AEA, 0x20AFD, 0x20B19,
    0x22390, 0x22998, 0x23B1B, 0x2626D, 0x2F890,
};

bool hasNumericType(char32_t c)
{
    return QChar::isNumber(c)
        || std::binary_search(std::begin(kNumericIdeographs), std::end(kNumericIdeographs), c);
}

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
        if (hasNumericType(firstScalar(character)))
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
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? Order::Ascending : Order::Descending;
    }
    return Order::Same;
}

}
