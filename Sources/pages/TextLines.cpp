#include "TextLines.h"

#include <QFontMetrics>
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
        const QString part = shownPart(text, n);
        if (part.size() == text.size() || n >= shownLimit || metrics.horizontalAdvance(part) > width)
            return part;
    }
}

// `text` laid out in lines of `width`; `cut`: more text follows it. Gives
// no more than `maxLines` lines, and `filled` tells whether the text had
// more than those (so the lines given do not depend on what follows).
QStringList layoutLines(const QString &text, bool cut, const QFont &font, int width, int maxLines, bool *filled)
{
    QString flowing = text;
    flowing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    flowing.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    *filled = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = flowing.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        const bool more = cut || line.textStart() + line.textLength() < flowing.size();
        if (out.size() == maxLines - 1 && more) {
            // The last allowed line, with more to come: it ends in "…".
            *filled = line.textStart() + line.textLength() < flowing.size();
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            out.append(QFontMetrics(font).elidedText(piece + ellipsis, Qt::ElideRight, width));
            break;
        }
        out.append(piece);
    }
    layout.endLayout();
    if (cut && !*filled && !out.isEmpty() && !out.back().endsWith(ellipsis)) {
        // Only the start of the text was laid out: its last line says so.
        const QString last = out.takeLast();
        out.append(QFontMetrics(font).elidedText(last + ellipsis, Qt::ElideRight, width));
    }
    return out;
}

} // namespace

QString shownPart(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = qMax<qsizetype>(limit, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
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
    // A few lines need only the start of the text that fills them.
    const qsizetype most = maxLines == INT_MAX ? text.size() : qsizetype(qMin(maxLines, 64)) * shownLimit;
    for (qsizetype n = maxLines == INT_MAX ? most : qMin<qsizetype>(256, most);; n = qMin(n * 4, most)) {
        const QString part = shownPart(text, n);
        const bool cut = part.size() < text.size();
        bool filled = false;
        const QStringList lines = layoutLines(part, cut, font, width, maxLines, &filled);
        if (!cut || filled || n >= most)
            return lines;
    }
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
