/*
 * Draws one keypad key and decides where it can be clicked. The key text fixes the role in the
 * constructor, and the role picks the face and text colours. paintEvent() and hitButton() both
 * take their shape from faceOf(), so the area drawn and the area that reacts stay the same.
 */
#include "CalculatorKey.h"

#include "PressShade.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

CalculatorKey::CalculatorKey(const QString &key, QWidget *parent) : QAbstractButton(parent), m_role(roleOf(key))
{
    setText(key);
    setAccessibleName(spokenName(key));
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::font(19));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // This height is the class constant 48, which hides QWidget::height().
    setFixedHeight(height);
    m_press = new PressShade(this, cornerRadius);
}

CalculatorKey::Role CalculatorKey::roleOf(const QString &key)
{
    // These are the typographic signs used on the keypad; an ASCII "-" or "*" would get the role
    // other.
    if (key == u"÷" || key == u"×" || key == u"−" || key == u"+")
        return Role::operation;
    if (key == u"=")
        return Role::equals;
    return Role::other;
}

QColor CalculatorKey::background(Role role)
{
    switch (role) {
    case Role::operation:
        return Theme::mint();
    case Role::equals:
        return QColor::fromRgbF(0.02f, 0.44f, 0.34f);
    case Role::other:
        break;
    }
    return Theme::mintSoft();
}

QColor CalculatorKey::foreground(Role role)
{
    return role == Role::other ? Theme::ink() : QColor(Qt::white);
}

QString CalculatorKey::spokenName(const QString &key)
{
    return key == u"⌫" ? QStringLiteral("删除") : key;
}

QSize CalculatorKey::sizeHint() const
{
    return {60, height};
}

QSize CalculatorKey::minimumSizeHint() const
{
    return {10, height};
}

namespace {
QPainterPath faceOf(const QRect &rect)
{
    QPainterPath face;
    face.addRoundedRect(QRectF(rect), CalculatorKey::cornerRadius, CalculatorKey::cornerRadius);
    return face;
}
} // namespace

bool CalculatorKey::hitButton(const QPoint &pos) const
{
    // Tests the pixel's centre: (0, 0) becomes (0.5, 0.5), which the rounded corner leaves out,
    // while (3, 3) is inside.
    return faceOf(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void CalculatorKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_press->begin(&painter, rect());
    painter.fillPath(faceOf(rect()), background(m_role));
    painter.setPen(foreground(m_role));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    m_press->end(&painter, rect());
}
