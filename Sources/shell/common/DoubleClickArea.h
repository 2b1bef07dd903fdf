#pragma once

#include <QWidget>
#include <functional>

// An area that runs its action on a double click; a single click does
// nothing. Takes all the room its layout offers. Assistive technology gets
// the same action as a Press (DoubleClickAccessible).
class DoubleClickArea : public QWidget
{
    Q_OBJECT
public:
    explicit DoubleClickArea(std::function<void()> action = {}, QWidget *parent = nullptr);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // What a double click does.
    void trigger();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
};
