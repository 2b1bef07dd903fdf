/*
 * Shows a symbol and a line of text, centred as one group. The constructor works out the label's
 * position once, which suffices because size and text stay fixed, and paintEvent derives the
 * symbol's place from the label.
 */
#include "AuthFooterHint.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QLabel>
#include <QPainter>

namespace {
constexpr int symbolSide = 18;
constexpr int spacing = 8;
} // namespace

AuthFooterHint::AuthFooterHint(const QString &text, QWidget *parent) : QWidget(parent), m_label(new QLabel(text, this))
{
    setFixedSize(360, 18);
    m_label->setFont(Theme::font(12));
    m_label->setTextFormat(Qt::PlainText);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::authTextMuted());
    m_label->setPalette(palette);
    // Symbol and text centred together on the line.
    const int textWidth = qMin(width() - symbolSide - spacing, m_label->sizeHint().width());
    // For a text 200 wide the group starts at (360 - 18 - 8 - 200) / 2 = 67 and the label at 93.
    // Text wider than 334 is limited to that width.
    const int left = (width() - symbolSide - spacing - textWidth) / 2;
    m_label->setGeometry(left + symbolSide + spacing, 0, textWidth, height());
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString AuthFooterHint::text() const
{
    return m_label->text();
}

void AuthFooterHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = SymbolIcon::pixelSizeForPointSize(15);
    // Steps back from the label over the gap and half the symbol's frame, so moving the label
    // moves the symbol too.
    const qreal centreX = m_label->x() - spacing - symbolSide / 2.0;
    SymbolIcon::paint(&painter, QRectF(centreX - side / 2.0, (height() - side) / 2.0, side, side),
                      QStringLiteral("info.circle"), Theme::authTextMuted());
}
