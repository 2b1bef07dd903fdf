#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small drawn calculator of the navigation column, in one colour: a
// display bar over three rows of three keys in a rounded outline.
class CalculatorSidebarIcon
{
public:
    static constexpr qreal frameWidth = 20;
    static constexpr qreal frameHeight = 22;

    // Draws the glyph centred in `frame` (normally 20 x 22); the outline
    // reaches one point beyond the frame at the top and the bottom.
    static void paint(QPainter *painter, const QRectF &frame, const QColor &color);
};
