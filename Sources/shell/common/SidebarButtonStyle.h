#pragma once

#include "ButtonPressEffect.h"

// The navigation rows' pressed look: the label dims to 0.62 under a black
// shade at 0.1 with radius 12, ease-out 0.1 s; no shrink.
class SidebarButtonStyle : public ButtonPressEffect
{
    Q_OBJECT
public:
    static Look look() { return Look{12.0, 0.1, 0.62, 1.0, 100}; }
    explicit SidebarButtonStyle(QAbstractButton *button) : ButtonPressEffect(button, look()) {}
};
