/*
 * Presents a tab button to Qt's accessibility layer as a page tab. Name, value and selected state
 * are read from the button at each query, so nothing is cached here that could go stale; the rest
 * falls back to QAccessibleWidget.
 */
#include "AuthTabAccessible.h"

#include "AuthTabButton.h"

AuthTabAccessible::AuthTabAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::PageTab) {}

void AuthTabAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *tab = qobject_cast<AuthTabButton *>(object))
                return new AuthTabAccessible(tab);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

AuthTabButton *AuthTabAccessible::button() const
{
    // The cast holds because the factory creates this interface only for an AuthTabButton.
    return static_cast<AuthTabButton *>(widget());
}

QString AuthTabAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return button()->accessibleName();
    case QAccessible::Value:
        return button()->accessibleValue();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AuthTabAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = button()->isSelected();
    return s;
}

QStringList AuthTabAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // Press is offered first, and only while the tab is enabled.
    if (widget()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void AuthTabAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        // A press on a disabled tab is dropped here and not passed on to the base class. click()
        // emits the same clicked signal as the mouse, so the switcher's handler runs.
        if (widget()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList AuthTabAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
