/*
 * Draws the whole button by hand rather than through the widget style. The constructor stores the
 * title as button text and accessible name, and neither changes later. Only the painted label
 * varies: paintEvent asks caption() for it each time, and setBusy() flips the flag behind it.
 */
#include "AuthPrimaryButton.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

AuthPrimaryButton::AuthPrimaryButton(const QString &title, QWidget *parent) : AuthButton(parent), m_title(title)
{
    setText(title);
    setAccessibleName(title);
    setFixedSize(sizeHint());
}

QString AuthPrimaryButton::caption() const
{
    return m_busy ? QStringLiteral("处理中…") : m_title;
}

void AuthPrimaryButton::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling is what blocks clicks; the repaint then swaps the label, which is measured afresh
    // in paintEvent.
    setEnabled(!busy);
    update();
}

void AuthPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    QLinearGradient fill(bounds.topLeft(), bounds.topRight());
    fill.setColorAt(0, Theme::authPrimaryStart());
    fill.setColorAt(1, Theme::authPrimaryEnd());
    painter.fillPath(shape, fill);

    // Caption, 10 points, then the arrow, centred together.
    const QFont font = Theme::font(16, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString label = caption();
    const qreal textWidth = metrics.horizontalAdvance(label);
    const int arrow = SymbolIcon::pixelSizeForPointSize(16);
    const qreal spacing = 10;
    // With a label 64 wide and an arrow of 16, left is (360 - 64 - 10 - 16) / 2 = 135, and the
    // arrow starts at 135 + 64 + 10 = 209.
    const qreal left = (bounds.width() - textWidth - spacing - arrow) / 2;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, 0, textWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    SymbolIcon::paint(&painter, QRectF(left + textWidth + spacing, (bounds.height() - arrow) / 2, arrow, arrow),
                      QStringLiteral("arrow.right"), Qt::white);
    paintFocusRing(painter, bounds.adjusted(2, 2, -2, -2), cornerRadius - 2, Qt::white);
}
