/*
 * Draws the glyph from fixed measures around the frame's centre, so a larger frame moves it but
 * does not scale it. The painter's state is saved first and restored at the end.
 */
#include "CalculatorSidebarIcon.h"

#include <QPainter>
#include <QPainterPath>

void CalculatorSidebarIcon::paint(QPainter *painter, const QRectF &frame, const QColor &color)
{
    // Content 13 x 18: a 3-point display bar and three rows of 3-point keys,
    // 2 points apart; padded by 3 and outlined.
    constexpr qreal key = 3, gap = 2, padding = 3;
    constexpr qreal contentWidth = 3 * key + 2 * gap;
    constexpr qreal contentHeight = 4 * key + 3 * gap;
    const QPointF centre = frame.center();
    const QRectF content(centre.x() - contentWidth / 2, centre.y() - contentHeight / 2, contentWidth, contentHeight);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);

    QPainterPath bar;
    // The bar is 11 wide in content 13 wide, which insets it by 1 on each side.
    bar.addRoundedRect(QRectF(centre.x() - 11.0 / 2, content.top(), 11, key), 1.5, 1.5);
    painter->drawPath(bar);
    for (int row = 0; row < 3; ++row) {
        // The extra row skips the bar: the keys start 5, 10 and 15 below the top, and the last row
        // ends at 18.
        const qreal y = content.top() + (row + 1) * (key + gap);
        for (int column = 0; column < 3; ++column)
            painter->drawEllipse(QRectF(content.left() + column * (key + gap), y, key, key));
    }

    const QRectF outline = content.adjusted(-padding, -padding, padding, padding);
    // Without clearing the brush, the outline would be filled and cover the bar and keys.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, 1.6));
    painter->drawRoundedRect(outline, 4, 4);
    painter->restore();
}
