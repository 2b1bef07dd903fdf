/*
 * Answers Qt's request for an accessible object with a pane whose Press calls the area's
 * trigger(), the path a real double click takes. Other objects get null and stay with Qt's other
 * factories.
 */
#include "DoubleClickAccessible.h"

#include "DoubleClickArea.h"

namespace {

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *area = qobject_cast<DoubleClickArea *>(object))
        return new DoubleClickAccessible(area);
    return nullptr;
}

} // namespace

DoubleClickAccessible::DoubleClickAccessible(DoubleClickArea *area) : PressActionAccessible(area, QAccessible::Pane)
{
}

void DoubleClickAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void DoubleClickAccessible::press()
{
    static_cast<DoubleClickArea *>(widget())->trigger();
}
