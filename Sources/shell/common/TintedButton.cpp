/*
 * Draws a push button by hand as a filled face, an outlined face or bare text. The setters store a
 * value and ask for a repaint, and paintEvent() then draws the face, the focus ring and the
 * caption in that order. The focus and key handlers maintain m_keyboardFocus, which decides
 * whether a focused button shows its ring. Clicking itself stays with QPushButton, except for
 * Return and Enter.
 */
#include "TintedButton.h"

#include "Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal faceRadius = 6;
constexpr int faceHeight = 24;
constexpr int facePadding = 7;

QColor withAlpha(QColor colour, qreal alpha)
{
    // Scales the alpha the colour already has: the primary text at 0.85 times 0.3 ends up at about
    // 0.26.
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}
} // namespace

TintedButton::TintedButton(const QString &caption, Kind kind, QWidget *parent)
    : QPushButton(caption, parent), m_kind(kind), m_tint(Theme::mint())
{
    setAutoDefault(false);
    setDefault(false);
    setFont(Theme::font(13));
    setCursor(Qt::PointingHandCursor);
    // A layout holds the button to sizeHint(), so the caption is elided only when something else
    // makes it narrower.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TintedButton::destructiveRed()
{
    // The platform's system red.
    static const QColor red = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    return red;
}

void TintedButton::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void TintedButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

QColor TintedButton::captionColor() const
{
    const bool enabled = isEnabled();
    switch (m_kind) {
    case Kind::borderedProminent:
        return enabled ? QColor(Qt::white) : withAlpha(Theme::primaryText(), 0.3);
    case Kind::bordered:
        return enabled ? Theme::primaryText() : withAlpha(Theme::primaryText(), 0.3);
    case Kind::borderless: {
        // Only this kind takes its caption from the tint or the destructive flag, and destructive
        // wins over the tint. setDestructive() leaves the look of the other two kinds unchanged.
        const QColor colour = m_destructive ? destructiveRed() : m_tint;
        return enabled ? colour : withAlpha(colour, 0.35);
    }
    }
    // Each case above returns, so this is reached only by a value outside the listed kinds.
    return Theme::primaryText();
}

QSize TintedButton::sizeHint() const
{
    return sizeFor(m_kind, text(), font());
}

QSize TintedButton::sizeFor(Kind kind, const QString &caption, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(caption);
    if (kind == Kind::borderless)
        return {textWidth + 4, metrics.height() + 2};
    // For a caption 40 wide in a font 19 high this gives 40 + 14 = 54 by max(24, 25) = 25; the
    // borderless kind gives 44 by 21.
    return {textWidth + 2 * facePadding, qMax(faceHeight, metrics.height() + 6)};
}

void TintedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline, as half of its pen width falls outside the path.
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool pressed = isDown();
    QPainterPath shape;
    shape.addRoundedRect(face, faceRadius, faceRadius);

    switch (m_kind) {
    case Kind::borderedProminent:
        if (isEnabled())
            painter.fillPath(shape, pressed ? m_tint.darker(118) : m_tint);
        else
            painter.fillPath(shape, QColor(0, 0, 0, 16));
        break;
    case Kind::bordered:
        painter.fillPath(shape, pressed ? QColor(0, 0, 0, 28) : QColor(Qt::white));
        painter.setPen(QPen(QColor(0, 0, 0, isEnabled() ? 40 : 22), 1));
        // No brush has been set, so this strokes the outline and leaves the fill as it is.
        painter.drawPath(shape);
        break;
    case Kind::borderless:
        break;
    }

    if (hasFocus() && m_keyboardFocus) {
        QPainterPath ring;
        ring.addRoundedRect(face.adjusted(-0.5, -0.5, 0.5, 0.5), faceRadius, faceRadius);
        painter.setPen(QPen(withAlpha(m_tint, 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ring);
    }

    QColor caption = captionColor();
    // This kind has no face to darken, so the caption shows the press.
    if (pressed && m_kind == Kind::borderless)
        caption = caption.darker(130);
    painter.setPen(caption);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 2);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void TintedButton::focusInEvent(QFocusEvent *event)
{
    // The ring shows where the keyboard is, not where the mouse clicked.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

void TintedButton::focusOutEvent(QFocusEvent *event)
{
    // If focus returns for another reason, such as the window being activated again, the ring
    // stays off until a key is pressed.
    m_keyboardFocus = false;
    QPushButton::focusOutEvent(event);
}

// Return and Enter click at once on the key press, and the keypad modifier is ignored because the
// keypad's Enter carries it. With any other modifier, and for other keys such as Space,
// QPushButton decides.
void TintedButton::keyPressEvent(QKeyEvent *event)
{
    // Not a default button, so QPushButton would let Return go to the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (isEnabled())
            click();
        // Accepted even when nothing was clicked, so the key does not travel on to the dialog.
        event->accept();
        return;
    }
    // Any key from the keyboard means the keyboard is in use: show the ring.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        update();
    }
    QPushButton::keyPressEvent(event);
}
