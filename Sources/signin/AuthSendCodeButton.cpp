/*
 * Paints a fixed-size outlined box with a centred caption. The accessible name is set apart from
 * the visible text and is the more specific of the two. Clicks are left to whoever connects to the
 * button.
 */
#include "AuthSendCodeButton.h"

#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

AuthSendCodeButton::AuthSendCodeButton(QWidget *parent) : AuthButton(parent)
{
    setText(QStringLiteral("获取验证码"));
    setAccessibleName(QStringLiteral("获取短信验证码"));
    setFixedSize(sizeHint());
}

void AuthSendCodeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-wide stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.strokePath(shape, QPen(Theme::authBorder(), 1));
    painter.setFont(Theme::font(13, QFont::DemiBold));
    painter.setPen(Theme::authPrimaryStart());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, rect(), cornerRadius);
}
