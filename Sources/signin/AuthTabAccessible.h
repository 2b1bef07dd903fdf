#pragma once

#include <QAccessibleWidget>

class AuthTabButton;

// What assistive technology sees of a sign-in tab: a selectable page tab
// named by its caption, valued and described "已选中" / "未选中", whose
// press does what a click does.
class AuthTabAccessible : public QAccessibleWidget
{
public:
    explicit AuthTabAccessible(QWidget *widget);

    // Registers the interface for every AuthTabButton; safe to call repeatedly.
    static void installFactory();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    AuthTabButton *button() const;
};
