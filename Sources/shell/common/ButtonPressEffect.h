#pragma once

#include <QGraphicsEffect>
#include <QVariantAnimation>

class QAbstractButton;

// Pressed-state feedback drawn over a button, whatever the button paints:
// a rounded dark shade of the button's own size, optionally a dimmed label
// and a slight shrink about the centre. The button keeps its place and size
// in the layout, and the shade takes no clicks (it is only painted).
class ButtonPressEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    struct Look
    {
        qreal cornerRadius = 0;
        qreal shadeOpacity = 0;      // black, while pressed
        qreal labelOpacity = 1.0;    // while pressed
        qreal scale = 1.0;           // while pressed
        int durationMs = 80;         // ease-out, on press and on release
    };

    // Follows `button`'s pressed state; the button owns the effect.
    ButtonPressEffect(QAbstractButton *button, const Look &look);

    const Look &look() const { return m_look; }
    // 0 released, 1 pressed; in between while animating.
    qreal pressProgress() const { return m_progress; }
    qreal currentShadeOpacity() const { return m_look.shadeOpacity * m_progress; }
    qreal currentLabelOpacity() const { return 1.0 + (m_look.labelOpacity - 1.0) * m_progress; }
    qreal currentScale() const { return 1.0 + (m_look.scale - 1.0) * m_progress; }

protected:
    void draw(QPainter *painter) override;

private:
    void animateTo(qreal target);

    Look m_look;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};
