/*
 * Paints a rounded box with a symbol and provides a layout for the controls inside it. The symbol
 * is painted and not a layout item, so the layout's left margin has to keep its place free.
 * makeEntry supplies line edits that let the painted box show through.
 */
#include "AuthInputShell.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

AuthInputShell::AuthInputShell(const QString &symbol, int width, QWidget *parent)
    : QWidget(parent), m_symbol(symbol)
{
    setFixedSize(width, height);
    m_layout = new QHBoxLayout(this);
    // The left margin is 14 + 18 + 12 = 44, where the entry's content starts, clear of the symbol.
    m_layout->setContentsMargins(padding + symbolFrame + symbolGap, 0, padding, 0);
    m_layout->setSpacing(8);
}

QLineEdit *AuthInputShell::makeEntry(const QString &placeholder, QWidget *parent)
{
    auto *entry = new QLineEdit(parent);
    entry->setFrame(false);
    entry->setPlaceholderText(placeholder);
    entry->setFont(Theme::font(14));
    entry->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = entry->palette();
    // An opaque base would cover the box's own background with a rectangle.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::authTextMain());
    palette.setColor(QPalette::PlaceholderText, Theme::authPlaceholder());
    entry->setPalette(palette);
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return entry;
}

void AuthInputShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the middle of the 1-wide outline on pixel centres, so it stays
    // sharp and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, Theme::authInputBackground());
    painter.strokePath(shape, QPen(Theme::authBorder(), 1));

    // The symbol as a text symbol of 18 points, centred on its 18 x 18 frame.
    const int side = SymbolIcon::pixelSizeForPointSize(18);
    const QPointF centre(padding + symbolFrame / 2.0, height / 2.0);
    SymbolIcon::paint(&painter, QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), m_symbol,
                      Theme::authTextMuted());
}
