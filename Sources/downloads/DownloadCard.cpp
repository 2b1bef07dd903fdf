/*
 * Paints a widget's rounded background, with the outline left out when its colour is invalid, as a
 * default QColor is.
 */
#include "DownloadCard.h"

#include <QPainter>
#include <QPainterPath>

DownloadCard::DownloadCard(qreal radius, const QColor &fill, const QColor &stroke, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_stroke(stroke)
{
}

void DownloadCard::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void DownloadCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius larger than half the height makes a capsule.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The box is half a pixel smaller on each side: at height 40 it is 39 high, so a radius of 100
    // becomes 19.5.
    const qreal radius = std::min(m_radius, box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, m_fill);
    if (m_stroke.isValid()) {
        painter.setPen(QPen(m_stroke, 1));
        painter.drawPath(path);
    }
}
