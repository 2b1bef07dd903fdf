#pragma once

#include <QAccessibleWidget>

// An accessible widget whose one action of its own is Press, doing what
// pointing and clicking does; subclasses say what that is.
class PressActionAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

protected:
    // Called for Press while the widget is enabled.
    virtual void press() = 0;
};
