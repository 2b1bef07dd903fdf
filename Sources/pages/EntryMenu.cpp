#include "EntryMenu.h"

#include "TintedButton.h"

#include <QStyleOptionMenuItem>

namespace {

constexpr char destructiveProperty[] = "mireloDestructive";

bool isDestructive(const QAction *action)
{
    return action && action->property(destructiveProperty).toBool();
}

} // namespace

EntryMenu::EntryMenu(QWidget *parent) : QMenu(parent) {}

QAction *EntryMenu::addDestructiveAction(const QIcon &icon, const QString &text)
{
    QAction *action = addAction(icon, text);
    action->setProperty(destructiveProperty, true);
    return action;
}

void EntryMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action))
        return;
    // Styles draw an item's title in one of these; the highlighted item keeps
    // the highlight's own text colour.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, TintedButton::destructiveRed());
}
