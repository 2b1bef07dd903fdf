/*
 * Draws the gear button and its optional update dot. setShowsUpdateDot changes the flag and the
 * spoken name together, so assistive technology learns of an update as well. The geometry comes
 * from symbolRect, and dotRect builds on it, so the dot moves with the gear.
 */
#include "SettingsButton.h"

#include "ClickActionAccessible.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QPainter>

SettingsButton::SettingsButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    ClickActionAccessible::install(this);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
    // Called for its side effect: it gives the button its first accessible name.
    setShowsUpdateDot(false);
}

void SettingsButton::setShowsUpdateDot(bool shown)
{
    m_updateDot = shown;
    setAccessibleName(shown ? QStringLiteral("设置，有可用更新") : QStringLiteral("设置"));
    update();
}

QRectF SettingsButton::symbolRect() const
{
    const int side = SymbolIcon::pixelSizeForPointSize(19);
    return QRectF(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
}

QRectF SettingsButton::dotRect() const
{
    // At the gear's top-trailing corner, one point in and one point down.
    const QRectF symbol = symbolRect();
    // For a gear spanning 12 to 36 across, the 7-wide dot runs from 28 to 35, one short of the
    // right edge.
    return QRectF(symbol.right() - 7 - 1, symbol.top() + 1, 7, 7);
}

void SettingsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(&painter, symbolRect(), QStringLiteral("gearshape.fill"), Theme::mutedInk());
    if (m_updateDot) {
        painter.setBrush(QColor(255, 59, 48));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(dotRect());
    }
    // The ring follows the keyboard, as the platform style's focus frame does.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::mint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}
