#pragma once

#include "PressFeedbackButtonStyle.h"

#include <QObject>
#include <QVariantAnimation>

class QAbstractButton;
class QPainter;

// The shared pressed look (shade and shrink, ease-out 0.08 s) painted by the
// button itself rather than through a graphics effect: effect-drawn children
// land in the wrong place when a page is rendered into a picture, which the
// page switch's cross-fade does.
class PressShade : public QObject
{
    Q_OBJECT
public:
    PressShade(QAbstractButton *button, qreal cornerRadius);

    qreal progress() const { return m_progress; }
    // Around the button's own drawing: shrink first, shade after.
    void begin(QPainter *painter, const QRectF &rect) const;
    void end(QPainter *painter, const QRectF &rect) const;

private:
    PressFeedbackButtonStyle::Look m_look;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};
