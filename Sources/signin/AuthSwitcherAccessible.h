#pragma once

#include <QAccessibleWidget>

class AuthSwitcher;

// What assistive technology sees of a sign-in switcher: a page tab list
// whose children are its two tabs (the track's painted outline is not one).
class AuthSwitcherAccessible : public QAccessibleWidget
{
public:
    explicit AuthSwitcherAccessible(QWidget *widget);

    // Registers the interface for every AuthSwitcher; safe to call repeatedly.
    static void installFactory();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    AuthSwitcher *switcher() const;
};
