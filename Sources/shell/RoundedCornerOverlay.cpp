/*
 * Hides a parent widget's square corners by painting over them from a child widget. The
 * constructor takes the parent's size and starts watching its events, so the parent must not be
 * null. A resize of the parent then passes through eventFilter, which copies the new rectangle,
 * and paintEvent redraws from the radius and colours given at construction.
 */
#include "RoundedCornerOverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

RoundedCornerOverlay::RoundedCornerOverlay(QWidget *parent, qreal radius, QColor outside, QColor outline,
                                           qreal outlineWidth)
    : QWidget(parent), m_radius(radius), m_outside(std::move(outside)), m_outline(std::move(outline)),
      m_outlineWidth(outlineWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

bool RoundedCornerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void RoundedCornerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRect(rect());
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    if (m_outside.isValid())
        painter.fillPath(outer.subtracted(inner), m_outside);
    if (m_outline.isValid() && m_outlineWidth > 0) {
        const qreal half = m_outlineWidth / 2;
        painter.setPen(QPen(m_outline, m_outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so half its width is taken off: width 1 with radius 12
        // draws at inset 0.5 and radius 11.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
    }
}
