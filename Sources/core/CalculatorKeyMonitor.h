#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

// Takes calculator keys from every window of the application: an event
// filter on the application object that turns key presses into calculator
// key texts and hands them to `deliver`, consuming the key. It acts only
// while `isActive` says the calculator page is what the user sees, and never
// while the focused control takes text input; otherwise the key goes on.
class CalculatorKeyMonitor : public QObject
{
    Q_OBJECT
public:
    using Predicate = std::function<bool()>;
    using Deliver = std::function<void(const QString &key)>;

    CalculatorKeyMonitor(Predicate isActive, Deliver deliver, QObject *parent = nullptr);
    ~CalculatorKeyMonitor() override;

    // The calculator key of a key press, or nothing for keys the calculator ignores.
    static std::optional<QString> keyText(const QKeyEvent &event);
    // Whether the object with keyboard focus accepts typed text (editable line
    // edits, text areas, spin boxes); asked through the input-method query.
    static bool takesTextInput(QObject *focusObject);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Predicate m_isActive;
    Deliver m_deliver;
};
