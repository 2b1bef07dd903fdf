/*
 * Animates a button's pressed look between 0 and 1 and paints it around the button's own drawing.
 * Its press and release signals start the animation, whose steps store m_progress and repaint the
 * button; begin() and end() then read that value.
 */
#include "PressShade.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

PressShade::PressShade(QAbstractButton *button, qreal cornerRadius)
    : QObject(button), m_look(PressFeedbackButtonStyle::lookFor(cornerRadius))
{
    m_animation.setEasingCurve(QEasingCurve::OutQuad);
    m_animation.setDuration(m_look.durationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, button, [this, button](const QVariant &value) {
        m_progress = value.toReal();
        button->update();
    });
    auto animateTo = [this](qreal target) {
        m_animation.stop();
        // Starting from the current progress avoids a jump: a release at 0.4 runs back from 0.4,
        // not from 1.
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(target);
        m_animation.start();
    };
    connect(button, &QAbstractButton::pressed, this, [animateTo] { animateTo(1.0); });
    connect(button, &QAbstractButton::released, this, [animateTo] { animateTo(0.0); });
}

void PressShade::begin(QPainter *painter, const QRectF &rect) const
{
    if (m_progress <= 0)
        return;
    const qreal s = 1.0 + (m_look.scale - 1.0) * m_progress;
    // Moves the centre to the origin and back, so the shrink keeps the button centred.
    painter->translate(rect.center());
    painter->scale(s, s);
    painter->translate(-rect.center());
}

// Painted through the scaling begin() left on the painter, so the shade shrinks too; neither
// method saves or restores the painter.
void PressShade::end(QPainter *painter, const QRectF &rect) const
{
    if (m_progress <= 0)
        return;
    QPainterPath shade;
    shade.addRoundedRect(rect, m_look.cornerRadius, m_look.cornerRadius);
    QColor black(Qt::black);
    black.setAlphaF(float(m_look.shadeOpacity * m_progress));
    painter->fillPath(shade, black);
}
