/*
 * Paints a text link whose size is fixed once from its caption. Measuring and painting share
 * linkFont, so the two agree.
 */
#include "AuthLinkButton.h"

#include "Theme.h"

#include <QPainter>

namespace {
QFont linkFont()
{
    return Theme::font(13, QFont::Medium);
}
} // namespace

AuthLinkButton::AuthLinkButton(const QString &caption, QWidget *parent) : AuthButton(parent)
{
    // Must come before setFixedSize, since sizeHint measures text().
    setText(caption);
    setAccessibleName(caption);
    setFixedSize(sizeHint());
}

QSize AuthLinkButton::sizeHint() const
{
    const int textWidth = qCeil(QFontMetricsF(linkFont()).horizontalAdvance(text()));
    // A text 52 wide gives 60; one 20 wide gives the minimum, 44.
    return {qMax(44, textWidth + 8), 28};
}

void AuthLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(linkFont());
    painter.setPen(Theme::authPrimaryStart());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, rect(), 6);
}
