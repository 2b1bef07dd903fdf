#pragma once

#include <QWidget>
#include <functional>

// An empty area that runs its action on a double click; a single click does
// nothing. Takes all the room its layout offers.
class DoubleClickArea : public QWidget
{
    Q_OBJECT
public:
    explicit DoubleClickArea(std::function<void()> action = {}, QWidget *parent = nullptr);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
};
