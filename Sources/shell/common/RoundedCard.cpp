/*
 * Fills the widget's whole rectangle as one antialiased rounded shape, leaving the corners outside
 * the curve unpainted.
 */
#include "RoundedCard.h"

#include <QPainter>
#include <QPainterPath>

RoundedCard::RoundedCard(const QColor &fill, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_cornerRadius(cornerRadius)
{
}

void RoundedCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, m_fill);
}
