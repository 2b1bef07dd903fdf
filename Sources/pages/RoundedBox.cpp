/*
 * Keeps a fill, a corner radius and an outline, and paints them as the widget's own background;
 * setOutline stores new values and asks for a repaint.
 */
#include "RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

RoundedBox::RoundedBox(const QColor &fill, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(cornerRadius)
{
}

void RoundedBox::setOutline(const QColor &colour, qreal width)
{
    m_outline = colour;
    m_outlineWidth = width;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so a one-pixel outline lies on whole pixels.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    // The width starts at 0, meaning no outline; the test is needed because a QPen of width 0
    // still draws a hairline.
    if (m_outlineWidth > 0) {
        painter.setPen(QPen(m_outline, m_outlineWidth));
        painter.drawPath(path);
    }
}
