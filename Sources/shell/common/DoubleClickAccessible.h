#pragma once

#include "PressActionAccessible.h"

class DoubleClickArea;

// What assistive technology sees of an area that acts on a double click:
// one Press action that does what the double click does, so the action is
// not out of reach for those who cannot double-click.
class DoubleClickAccessible : public PressActionAccessible
{
public:
    explicit DoubleClickAccessible(DoubleClickArea *area);

    // Makes Qt ask this class for every DoubleClickArea.
    static void installFactory();

protected:
    void press() override;
};
