/*
 * Gives chosen buttons an accessible object whose Press runs a real click. install() registers one
 * factory for the whole process and marks the button with a dynamic property. When Qt asks for an
 * interface, the factory answers for marked buttons and returns null for other objects, which
 * leaves them to Qt's other factories.
 */
#include "ClickActionAccessible.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace {
const char *const marker = "mireloClickAction";

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button && button->property(marker).toBool())
        return new ClickActionAccessible(button);
    return nullptr;
}
} // namespace

ClickActionAccessible::ClickActionAccessible(QAbstractButton *button)
    : PressActionAccessible(button, qobject_cast<QCheckBox *>(button) ? QAccessible::CheckBox : QAccessible::Button)
{
}

void ClickActionAccessible::install(QAbstractButton *button)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(marker, true);
}

QAbstractButton *ClickActionAccessible::button() const
{
    // The cast holds because the constructor takes nothing but a QAbstractButton, which becomes
    // the widget.
    return static_cast<QAbstractButton *>(widget());
}

QAccessible::State ClickActionAccessible::state() const
{
    QAccessible::State state = PressActionAccessible::state();
    const QAbstractButton *b = button();
    state.checkable = b->isCheckable();
    state.checked = b->isCheckable() && b->isChecked();
    state.pressed = b->isDown();
    return state;
}

void ClickActionAccessible::press()
{
    // What a click does, nothing else: the click's own handlers decide.
    button()->click();
}
