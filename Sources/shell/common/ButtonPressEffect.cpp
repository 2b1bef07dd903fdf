/*
 * Turns a button's pressed and released signals into one progress value and draws the button
 * through it. animateTo moves the progress, each step requests a repaint, and draw derives scale,
 * label opacity and shade from the same value. Installing the effect gives the button ownership
 * and replaces any effect it had.
 */
#include "ButtonPressEffect.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

ButtonPressEffect::ButtonPressEffect(QAbstractButton *button, const Look &look)
    : QGraphicsEffect(button), m_look(look)
{
    m_animation.setEasingCurve(QEasingCurve::OutQuad);
    m_animation.setDuration(m_look.durationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    connect(button, &QAbstractButton::pressed, this, [this] { animateTo(1.0); });
    connect(button, &QAbstractButton::released, this, [this] { animateTo(0.0); });
    button->setGraphicsEffect(this);
}

void ButtonPressEffect::animateTo(qreal target)
{
    // Start from wherever a quick press and release left the look.
    m_animation.stop();
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.start();
}

void ButtonPressEffect::draw(QPainter *painter)
{
    if (m_progress <= 0.0) {
        // Released: exactly the bare button.
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = bounds.center();
    const qreal s = currentScale();
    // Scales about the centre instead of the origin: at scale 0.96 the left edge of a 100-wide
    // button moves from 0 to 2 and the right edge from 100 to 98.
    painter->translate(centre);
    painter->scale(s, s);
    painter->translate(-centre);

    painter->setOpacity(currentLabelOpacity());
    painter->drawPixmap(offset, pixmap);
    // Back to full before the shade, which would otherwise be dimmed along with the label.
    painter->setOpacity(1.0);

    QPainterPath shade;
    shade.addRoundedRect(bounds, m_look.cornerRadius, m_look.cornerRadius);
    QColor black(Qt::black);
    black.setAlphaF(float(currentShadeOpacity()));
    painter->fillPath(shade, black);
    painter->restore();
}
