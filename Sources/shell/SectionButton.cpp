/*
 * Draws one selectable section button whose look follows a single number, m_selection, from 0 to
 * 1. setSelected either sets that number at once or lets the animation move it, and each step asks
 * for a repaint. paintEvent derives both the tile's opacity and the foreground colour from it, so
 * the two stay in step. A click does not change the selection here: nextCheckState does nothing,
 * and the owner has to call setSelected.
 */
#include "SectionButton.h"

#include "CalculatorSidebarIcon.h"
#include "ClickActionAccessible.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Mixes each channel linearly, alpha included: t = 0 gives `from`, t = 1 gives `to`. The caller
// keeps t within 0 to 1.
QColor blend(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}
} // namespace

SectionButton::SectionButton(SidebarSection section, const Look &look, QWidget *parent)
    : QAbstractButton(parent), m_section(section), m_look(look)
{
    setCheckable(look.checkable);
    // Reached with Tab, activated with Space; a click leaves the focus alone.
    setFocusPolicy(Qt::TabFocus);
    ClickActionAccessible::install(this);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(rawValue(section));
    // This curve stays between its end values. One that overshoots would take m_selection outside
    // 0 to 1, which neither the blend nor the tile's alpha allows for.
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
}

void SectionButton::setSelected(bool selected, int durationMs)
{
    m_selected = selected;
    // Without the checkable look this changes nothing in QAbstractButton, so m_selected is the
    // state to rely on.
    setChecked(selected);
    const qreal target = selected ? 1.0 : 0.0;
    // Stopping leaves m_selection where it was, so a change of mind half-way does not jump:
    // deselected at 0.4, the button fades from 0.4 to 0 over the full duration.
    m_animation.stop();
    if (durationMs <= 0 || qFuzzyCompare(m_selection, target)) {
        m_selection = target;
        update();
        return;
    }
    m_animation.setDuration(durationMs);
    m_animation.setStartValue(m_selection);
    m_animation.setEndValue(target);
    m_animation.start();
}

QSize SectionButton::sizeHint() const
{
    return m_look.showsTitle ? QSize(47, 56) : QSize(58, 58);
}

void SectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    if (m_selection > 0) {
        QColor soft = Theme::mintSoft();
        // The progress replaces the theme colour's own alpha, so the tile is opaque once fully
        // selected.
        soft.setAlphaF(float(m_selection));
        QPainterPath tile;
        tile.addRoundedRect(bounds, m_look.cornerRadius, m_look.cornerRadius);
        painter.fillPath(tile, soft);
    }
    const QColor foreground = blend(Theme::mutedInk(), Theme::mint(), m_selection);

    QFont titleFont = Theme::font(9, QFont::Medium);
    const QFontMetricsF metrics(titleFont);
    const qreal titleHeight = m_look.showsTitle ? metrics.height() : 0;
    const qreal spacing = m_look.showsTitle ? 6 : 0;
    // Symbol, gap and title are centred as one block. With a 22-high frame, a gap of 6 and a title
    // 14 high the block is 42, so in a 56-high button it starts at 7. Without a title only the
    // symbol frame counts.
    const qreal stackHeight = m_look.symbolFrameHeight + spacing + titleHeight;
    const qreal top = (bounds.height() - stackHeight) / 2;
    const QRectF symbolFrame(0, top, bounds.width(), m_look.symbolFrameHeight);

    // The calculator has its own drawing only beside a title; without one it uses a symbol like
    // the other sections.
    if (m_section == SidebarSection::calculator && m_look.showsTitle) {
        const QRectF frame(bounds.center().x() - CalculatorSidebarIcon::frameWidth / 2, symbolFrame.top(),
                           CalculatorSidebarIcon::frameWidth, CalculatorSidebarIcon::frameHeight);
        CalculatorSidebarIcon::paint(&painter, frame, foreground);
    } else {
        const int side = SymbolIcon::pixelSizeForPointSize(m_look.symbolPointSize);
        // Dividing by 2.0 keeps the half pixel when the side is odd; integer division would shift
        // the symbol off centre.
        const QRectF iconRect(bounds.center().x() - side / 2.0, symbolFrame.center().y() - side / 2.0, side, side);
        SymbolIcon::paint(&painter, iconRect, ::icon(m_section), foreground);
    }

    if (m_look.showsTitle) {
        painter.setFont(titleFont);
        painter.setPen(foreground);
        const QRectF titleRect(0, symbolFrame.bottom() + spacing, bounds.width(), titleHeight);
        const QString title = metrics.elidedText(rawValue(m_section), Qt::ElideRight, bounds.width());
        painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title);
    }
    // The ring follows the keyboard, as the platform style's focus frame does.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The 2-wide pen reaches 1 to either side of its path, so the inset of 1 keeps the whole
        // ring inside the button.
        painter.setPen(QPen(Theme::mint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), m_look.cornerRadius - 1, m_look.cornerRadius - 1);
    }
}
