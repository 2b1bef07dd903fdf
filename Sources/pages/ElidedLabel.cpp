/*
 * Paints a single line cut to the current width while text() stays whole. The cut is worked out at
 * every paint, so a resize leaves nothing stale.
 */
#include "ElidedLabel.h"

#include "TextLines.h"

#include <QPainter>
#include <cmath>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const
{
    QString line = TextLines::prefix(text());
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The replacement above keeps the length, so a shorter line means prefix() left text out; the
    // ellipsis shows that even when the rest fits the width.
    if (line.size() < text().size())
        line += QChar(0x2026);
    return TextLines::elided(line, QFontMetricsF(font()), contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, qMin(fontMetrics().height(), maximumHeight())};
}

QSize ElidedLabel::sizeHint() const
{
    const qreal wide = TextLines::width(text(), QFontMetricsF(font()), QWIDGETSIZE_MAX);
    return {int(std::ceil(wide)), qMin(fontMetrics().height(), maximumHeight())};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
