#pragma once

#include <QMenu>

// The context menu of a history entry. An item added as destructive is
// drawn in the platform's destructive style: its title in red.
class EntryMenu : public QMenu
{
    Q_OBJECT
public:
    explicit EntryMenu(QWidget *parent = nullptr);

    QAction *addDestructiveAction(const QIcon &icon, const QString &text);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
