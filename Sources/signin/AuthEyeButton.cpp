/*
 * Paints a fixed-size toggle symbol for a password field. It only displays the state given to
 * setShowsText; a click does not change it here, so the owner has to.
 */
#include "AuthEyeButton.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QPainter>

AuthEyeButton::AuthEyeButton(QWidget *parent) : AuthButton(parent)
{
    setFixedSize(sizeHint());
    // The flag is already false; this call is needed to set the initial accessible name.
    setShowsText(false);
}

void AuthEyeButton::setShowsText(bool shows)
{
    m_showsText = shows;
    // The name says what a press does.
    setAccessibleName(shows ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
    update();
}

void AuthEyeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = SymbolIcon::pixelSizeForPointSize(17);
    const QRectF symbol((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    SymbolIcon::paint(&painter, symbol, m_showsText ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                      Theme::authTextMuted());
    paintFocusRing(painter, rect(), 8);
}
