/*
 * Paints one tab and animates it between its unselected and selected looks. Two values carry the
 * state: m_selected flips at once and feeds accessibility, while m_selection glides between 0 and
 * 1 and feeds the painting. The animation writes m_selection and asks for a repaint on each step.
 * Clicking does not select the tab; setSelected() has to be called.
 */
#include "AuthTabButton.h"

#include "AuthTabAccessible.h"
#include "Theme.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor &unselectedCaption()
{
    static const QColor colour = QColor::fromRgbF(0.25f, 0.32f, 0.42f);
    return colour;
}

// Mixes each channel linearly, alpha included. Red going from 0.25 to 1 at t = 0.5 gives 0.25 +
// 0.75 * 0.5 = 0.625.
QColor blend(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Scales the colour's own alpha instead of replacing it: a card at 0.96 with factor 0.5 is drawn
// at 0.48.
QColor withAlpha(QColor colour, qreal factor)
{
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}
} // namespace

AuthTabButton::Look AuthTabButton::modeLook()
{
    return Look{QSize(180, 42), 15, Qt::white, Theme::authPrimaryStart(), QColor::fromRgbF(0.34f, 0.66f, 0.98f),
                Qt::transparent, 10};
}

AuthTabButton::Look AuthTabButton::methodLook()
{
    QColor outline = Theme::authPrimaryStart();
    outline.setAlphaF(0.18f);
    const QColor card = QColor::fromRgbF(1, 1, 1, 0.96f);
    // The same card colour at both ends turns the gradient into a flat fill.
    return Look{QSize(180, 40), 13, Theme::authPrimaryStart(), card, card, outline, 10};
}

AuthTabButton::AuthTabButton(const QString &caption, const Look &look, QWidget *parent)
    : AuthButton(parent), m_look(look)
{
    AuthTabAccessible::installFactory();
    setText(caption);
    setAccessibleName(caption);
    setAccessibleDescription(accessibleValue());
    setFixedSize(look.size);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
}

QString AuthTabButton::accessibleValue() const
{
    return m_selected ? QStringLiteral("已选中") : QStringLiteral("未选中");
}

void AuthTabButton::setSelected(bool selected, int durationMs)
{
    // Taken before m_selected is overwritten, as the events below go out only for a real change.
    const bool changed = selected != m_selected;
    m_selected = selected;
    const qreal target = selected ? 1.0 : 0.0;
    // Stopped first, or a running animation would go on overwriting m_selection.
    m_animation.stop();
    // qFuzzyCompare is unreliable when a value is 0, so both sides are shifted by 1. A tab already
    // at its target skips the animation.
    if (durationMs <= 0 || qFuzzyCompare(m_selection + 1, target + 1)) {
        m_selection = target;
        update();
    } else {
        m_animation.setDuration(durationMs);
        // Starts from where the tab is now: deselected at 0.4 on its way up, it runs from 0.4 down
        // to 0 without a jump, over the full duration.
        m_animation.setStartValue(m_selection);
        m_animation.setEndValue(target);
        m_animation.start();
    }
    // The bus carries no value text for a tab: the description says it there.
    setAccessibleDescription(accessibleValue());
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
        QAccessible::State selection;
        // This marks which state changed, not its new value, so it is set on deselection too; the
        // new value is read from state().
        selection.selected = true;
        QAccessibleStateChangeEvent stateEvent(this, selection);
        QAccessible::updateAccessibility(&stateEvent);
    }
}

void AuthTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_look.cornerRadius, m_look.cornerRadius);

    // At 0 the fill is skipped and the track behind shows through.
    if (m_selection > 0) {
        QLinearGradient fill(bounds.topLeft(), bounds.topRight());
        fill.setColorAt(0, withAlpha(m_look.fillStart, m_selection));
        fill.setColorAt(1, withAlpha(m_look.fillEnd, m_selection));
        painter.fillPath(shape, fill);
        if (m_look.outline.alpha() > 0) {
            QPainterPath outline;
            outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_look.cornerRadius, m_look.cornerRadius);
            painter.strokePath(outline, QPen(withAlpha(m_look.outline, m_selection), 1));
        }
    }

    painter.setFont(Theme::font(m_look.captionPointSize, QFont::DemiBold));
    // The caption colour follows the same fraction as the fill, so both arrive together.
    painter.setPen(blend(unselectedCaption(), m_look.selectedCaption, m_selection));
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, bounds, m_look.cornerRadius);
}
