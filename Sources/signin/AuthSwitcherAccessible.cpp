/*
 * Presents a switcher to Qt's accessibility layer as a tab list. Children are taken from the
 * switcher's own tab list instead of its child widgets, which keeps the outline overlay out of the
 * count.
 */
#include "AuthSwitcherAccessible.h"

#include "AuthSwitcher.h"

AuthSwitcherAccessible::AuthSwitcherAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::PageTabList)
{
}

void AuthSwitcherAccessible::installFactory()
{
    // The static initialiser runs once per process, so the factory is not added again.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *switcher = qobject_cast<AuthSwitcher *>(object))
                return new AuthSwitcherAccessible(switcher);
            // Null lets Qt try the other factories.
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

AuthSwitcher *AuthSwitcherAccessible::switcher() const
{
    return static_cast<AuthSwitcher *>(widget());
}

int AuthSwitcherAccessible::childCount() const
{
    return switcher()->tabCount();
}

QAccessibleInterface *AuthSwitcherAccessible::child(int index) const
{
    // tab() gives null for an index out of range, and that becomes a null child.
    AuthTabButton *tab = switcher()->tab(index);
    return tab ? QAccessible::queryAccessibleInterface(tab) : nullptr;
}

int AuthSwitcherAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    for (int i = 0; i < switcher()->tabCount(); ++i) {
        if (child->object() == switcher()->tab(i))
            return i;
    }
    return -1;
}
