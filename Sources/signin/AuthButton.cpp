#include "AuthButton.h"

#include "ButtonPressEffect.h"
#include "Theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The plain look of a borderless button: only the label dims while pressed.
ButtonPressEffect::Look plainLook()
{
    return ButtonPressEffect::Look{0, 0, 0.7, 1.0, 80};
}
} // namespace

AuthButton::AuthButton(QWidget *parent) : QAbstractButton(parent)
{
    // Reached with Tab; a click leaves the focus where it was (in the text
    // field being typed in), as buttons do on the desktop this screen comes from.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    new ButtonPressEffect(this, plainLook());
}

void AuthButton::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void AuthButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void AuthButton::paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, QColor colour) const
{
    if (!m_keyboardFocus || !hasFocus())
        return;
    QColor ring = colour.isValid() ? colour : Theme::authPrimaryStart();
    ring.setAlphaF(0.6f);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}
