#pragma once

#include "ButtonPressEffect.h"

// The shared pressed look of icon and card buttons: a black shade at 0.16
// with the button's corner radius and a shrink to 0.985, ease-out 0.08 s.
class PressFeedbackButtonStyle : public ButtonPressEffect
{
    Q_OBJECT
public:
    static Look lookFor(qreal cornerRadius) { return Look{cornerRadius, 0.16, 1.0, 0.985, 80}; }
    // Every caller passes the radius of the shape its button draws.
    PressFeedbackButtonStyle(QAbstractButton *button, qreal cornerRadius)
        : ButtonPressEffect(button, lookFor(cornerRadius))
    {
    }
    // Convenience: attaches a new style to `button`.
    static PressFeedbackButtonStyle *apply(QAbstractButton *button, qreal cornerRadius)
    {
        return new PressFeedbackButtonStyle(button, cornerRadius);
    }
};
