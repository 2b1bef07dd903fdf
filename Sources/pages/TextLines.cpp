/*
 * Turns a text into display lines, measures them and paints them. wrap bounds the text with prefix
 * before layout; height and draw both use the font's line spacing, so they agree when given the
 * same lines and font.
 */
#include "TextLines.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace TextLines {

QString prefix(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // With limit 5 and a high surrogate at index 4, the result is 4 characters, leaving out the
    // whole pair.
    if (limit > 0 && text.at(limit - 1).isHighSurrogate())
        --limit;
    return text.left(limit);
}

QStringList wrap(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || maxLines <= 0)
        return {};
    width = qMax(width, 1);
    // Hardly a character is narrower than 2 pixels (marks that join the one
    // before are, and then fewer lines show): that bounds what a few lines hold.
    const qsizetype budget = maxLines == INT_MAX ? shownLimit : qMin(shownLimit, qsizetype(maxLines) * (width / 2 + 1));
    // For 3 lines at width 200 the budget is 3 * 101 = 303 characters; without a line limit it is
    // shownLimit.
    const bool cut = text.size() > budget;
    QString flowing = cut ? prefix(text, budget) : text;
    // Pairs go first, or "\r\n" would become two breaks. QTextLayout breaks at the line separator,
    // not at "\n".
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
        // True while laid-out text remains after this line; cut covers text dropped before layout.
        const bool more = line.textStart() + line.textLength() < flowing.size();
        if ((out.size() == maxLines - 1 && (more || cut)) || (!more && cut)) {
            // The last line shown, with more to come: it ends in "…".
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            // If the added "…" does not fit the width, elidedText shortens the line until one
            // does.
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
        // Advances by the spacing height counts, even for an empty line.
        y += spacing;
    }
}

} // namespace TextLines
