#include "TextLines.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace TextLines {

namespace {

constexpr QChar ellipsis(0x2026);

// The start of `text` that runs past `width` on one line, or all of it: the
// part that eliding or measuring against `width` needs. Grows from a few
// dozen characters, so a short line costs what it always did.
QString reach(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    for (qsizetype n = 64;; n = qMin(n * 2, shownLimit)) {
        const QString part = prefix(text, n);
        if (part.size() == text.size() || n >= shownLimit || metrics.horizontalAdvance(part) > width)
            return part;
    }
}

} // namespace

QString prefix(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit > 0 && text.at(limit - 1).isHighSurrogate())
        --limit;
    return text.left(limit);
}

bool fits(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const QString part = reach(text, metrics, width);
    return part.size() == text.size() && metrics.horizontalAdvance(part) <= width;
}

QString elided(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    QString part = reach(text, metrics, width);
    if (part.size() < text.size())
        part += ellipsis; // cut here even on a line wide enough for all of the part
    return metrics.elidedText(part, Qt::ElideRight, width);
}

qreal width(const QString &text, const QFontMetricsF &metrics, qreal cap)
{
    const QString part = reach(text, metrics, cap);
    return part.size() < text.size() ? cap : qMin(metrics.horizontalAdvance(part), cap);
}

QStringList wrap(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || maxLines <= 0)
        return {};
    width = qMax(width, 1);
    // Hardly a character is narrower than 2 pixels (marks that join the one
    // before are, and then fewer lines show): that bounds what a few lines hold.
    const qsizetype budget = maxLines == INT_MAX ? shownLimit : qMin(shownLimit, qsizetype(maxLines) * (width / 2 + 1));
    const bool cut = text.size() > budget;
    QString flowing = cut ? prefix(text, budget) : text;
    flowing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    flowing.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = flowing.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        const bool more = line.textStart() + line.textLength() < flowing.size();
        if ((out.size() == maxLines - 1 && (more || cut)) || (!more && cut)) {
            // The last line shown, with more to come: it ends in "…".
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            out.append(QFontMetrics(font).elidedText(piece + QChar(0x2026), Qt::ElideRight, width));
            break;
        }
        out.append(piece);
    }
    layout.endLayout();
    return out;
}

int height(const QStringList &lines, const QFont &font)
{
    return int(lines.size()) * QFontMetrics(font).lineSpacing();
}

void draw(QPainter *painter, const QStringList &lines, const QFont &font, const QRect &area)
{
    const int spacing = QFontMetrics(font).lineSpacing();
    painter->setFont(font);
    int y = area.top();
    for (const QString &line : lines) {
        painter->drawText(QRect(area.left(), y, area.width(), spacing),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += spacing;
    }
}

} // namespace TextLines
