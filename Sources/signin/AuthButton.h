#pragma once

#include <QAbstractButton>

// Base of the sign-in screen's painted buttons: reachable with Tab (a click
// does not take the focus), clicked with Space, a pointing hand over it, the label dimmed while pressed, and a
// focus ring while focus came from the keyboard. Subclasses paint the rest.
class AuthButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AuthButton(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Draws the ring just inside `rect` with `radius` when the keyboard focus
    // is here; blue by default, white on the blue primary button.
    void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, QColor colour = {}) const;

private:
    bool m_keyboardFocus = false;
};
