/*
 * Draws a sidebar row entirely by itself, with the checked state deciding the tile, the colours
 * and the font weight. A click does not change that state: it only emits clicked, and the page
 * answers by calling setSelected() on its rows.
 */
#include "SettingsSectionButton.h"

#include "ClickActionAccessible.h"
#include "PressFeedbackButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

SettingsSectionButton::SettingsSectionButton(SettingsSection section, QWidget *parent)
    : QAbstractButton(parent), m_section(section)
{
    ClickActionAccessible::install(this);
    // setChecked() has no effect on a button that is not checkable, so setSelected() depends on
    // this.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus); // Tab reaches it; a click leaves the focus alone
    setCursor(Qt::PointingHandCursor);
    setText(rawValue(section));
    setAccessibleName(rawValue(section));
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PressFeedbackButtonStyle::apply(this, cornerRadius);
}

void SettingsSectionButton::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

QSize SettingsSectionButton::sizeHint() const
{
    // 84 is what the 112-wide sidebar leaves between its two 14-point margins.
    return QSize(84, rowHeight);
}

void SettingsSectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const bool selected = isChecked();
    if (selected) {
        QPainterPath tile;
        tile.addRoundedRect(bounds, cornerRadius, cornerRadius);
        painter.fillPath(tile, Theme::mintSoft());
    }
    const QColor foreground = selected ? Theme::mint() : Theme::mutedInk();

    // 8 points in from each side; an 18-point symbol box, 8 points, the title.
    const int side = SymbolIcon::pixelSizeForPointSize(13);
    const QRectF symbolBox(8, 0, 18, bounds.height());
    // The square symbol is centred in its box. The icon() call needs its leading colons, because
    // QAbstractButton has an icon() member that would be found first.
    SymbolIcon::paint(&painter,
                      QRectF(symbolBox.center().x() - side / 2.0, symbolBox.center().y() - side / 2.0, side, side),
                      ::icon(m_section), foreground);
    painter.setFont(Theme::font(13, selected ? QFont::Medium : QFont::Normal));
    painter.setPen(foreground);
    // In a row 84 wide the symbol box ends at 26, so the title starts at 34 and is 84 - 26 - 16 =
    // 42 wide, ending at 76, 8 short of the edge.
    const QRectF titleRect(symbolBox.right() + 8, 0, bounds.width() - symbolBox.right() - 16, bounds.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, rawValue(m_section));

    // The ring shows where the keyboard is, not where the mouse clicked.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::mint(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The line is centred 1 inside the edge and reaches 0.75 to either side, so it is not
        // clipped by the widget.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
}
