/*
 * Draws one category caption that can be chosen. setChosen() stores the state and sets font and
 * description, and paintEvent() reads the state for the colours. A click does not change it here,
 * so the owner has to call setChosen().
 */
#include "CategoryChip.h"

#include "PressShade.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

CategoryChip::CategoryChip(ClipCategory category, QWidget *parent) : QAbstractButton(parent), m_category(category)
{
    setText(rawValue(category));
    setAccessibleName(rawValue(category));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_press = new PressShade(this, 16);
    // Gives the font and description their first values, before a layout asks for the size.
    setChosen(false);
}

void CategoryChip::setChosen(bool chosen)
{
    m_chosen = chosen;
    setFont(Theme::font(14, chosen ? QFont::Medium : QFont::Normal));
    setAccessibleDescription(chosen ? QStringLiteral("已选择") : QString());
    update();
}

QSize CategoryChip::sizeHint() const
{
    // Leaves 8 pixels of room on either side of the caption.
    return {fontMetrics().horizontalAdvance(text()) + 16, 42};
}

QSize CategoryChip::minimumSizeHint() const
{
    return {0, 42};
}

void CategoryChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    m_press->begin(&painter, area);
    if (m_chosen) {
        QPainterPath pill;
        pill.addRoundedRect(area, 16, 16);
        painter.fillPath(pill, Theme::mint());
    }
    if (hasFocus()) {
        QColor ring = m_chosen ? Theme::ink() : Theme::mint();
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        // Inset by 1, with the radius reduced from 16 to 15 to match, so the 1.5 wide line is not
        // cut at the edge.
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 15, 15);
    }
    painter.setFont(font());
    painter.setPen(m_chosen ? QColor(Qt::white) : Theme::mutedInk());
    painter.drawText(area, Qt::AlignCenter, text());
    m_press->end(&painter, area);
}
