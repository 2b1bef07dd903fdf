/*
 * Lists Press ahead of the actions of Qt's widget interface and sends it to press(), while other
 * names go to the base class. On a disabled widget Press is dropped and not passed on.
 */
#include "PressActionAccessible.h"

#include <QWidget>

QStringList PressActionAccessible::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void PressActionAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        if (widget()->isEnabled())
            press();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList PressActionAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
