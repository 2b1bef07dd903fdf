/*
 * Shows an icon above two centred lines of text. The texts live in child labels, which also serve
 * as the storage behind the getters, while the icon is painted by the widget itself. The labels
 * are in no layout, so placeLabels has to run again on each resize to keep them as wide as the
 * widget.
 */
#include "AuthBrandHeader.h"

#include "Theme.h"

#include <QLabel>
#include <QPainter>

namespace {
QLabel *makeLabel(const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
} // namespace

AuthBrandHeader::AuthBrandHeader(const QIcon &icon, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(makeLabel(Theme::font(28, QFont::Bold), Theme::authTextMain(), this)),
      m_subtitle(makeLabel(Theme::font(14), Theme::authTextMuted(), this))
{
    // 420 wide where there is room.
    setFixedHeight(216);
    setMinimumWidth(narrowWidth);
    setMaximumWidth(fullWidth);
    placeLabels();
}

void AuthBrandHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabels();
}

void AuthBrandHeader::placeLabels()
{
    // 44 + 72 (icon) + 13, the title 34 high, 5, the subtitle 20 high, then 28.
    m_title->setGeometry(0, iconTop + iconSide + 13, width(), 34);
    // QRect::bottom() is top + height - 1, hence the + 1. The title starts at 129 and is 34 high,
    // so the subtitle starts at 163 + 5 = 168.
    m_subtitle->setGeometry(0, m_title->geometry().bottom() + 1 + 5, width(), 20);
}

void AuthBrandHeader::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

QString AuthBrandHeader::title() const
{
    return m_title->text();
}

QString AuthBrandHeader::subtitle() const
{
    return m_subtitle->text();
}

void AuthBrandHeader::paintEvent(QPaintEvent *)
{
    // Painted, not a label: the picture is decoration and stays out of the accessibility tree.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred for the current width: the left edge is 174 at 420 wide and 144 at 360.
    const QRect frame((width() - iconSide) / 2, iconTop, iconSide, iconSide);
    m_icon.paint(&painter, frame, Qt::AlignCenter);
}
