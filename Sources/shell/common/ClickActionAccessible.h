#pragma once

#include "PressActionAccessible.h"

class QAbstractButton;

// What assistive technology sees of a button that the application drives
// through `clicked`: one Press action that clicks it, and its checked state
// as the selection it shows. Qt's own interface gives a checkable button
// only a Toggle action, which flips the state without a click.
class ClickActionAccessible : public PressActionAccessible
{
public:
    explicit ClickActionAccessible(QAbstractButton *button);

    // Gives `button` this interface; call before anything asks for one.
    static void install(QAbstractButton *button);

    QAccessible::State state() const override;

protected:
    void press() override;

private:
    QAbstractButton *button() const;
};
