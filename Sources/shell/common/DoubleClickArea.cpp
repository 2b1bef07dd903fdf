/*
 * Runs a stored callback on a left double click or a direct trigger(); other buttons keep
 * QWidget's handling.
 */
#include "DoubleClickArea.h"

#include "DoubleClickAccessible.h"

#include <QMouseEvent>

DoubleClickArea::DoubleClickArea(std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_NoSystemBackground);
    DoubleClickAccessible::installFactory();
}

void DoubleClickArea::trigger()
{
    // Calling an empty std::function throws, so an area without an action does nothing.
    if (m_action)
        m_action();
}

void DoubleClickArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    trigger();
}
