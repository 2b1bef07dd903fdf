/*
 * A combo box of fixed height that paints its closed state itself and leaves the list and
 * selection to QComboBox. Wheel steps and several keys are passed up to the parent instead of
 * changing the row, so a stored choice is not altered by accident while scrolling or typing. Up
 * and Down open the list.
 */
#include "MenuPicker.h"

#include "Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

MenuPicker::MenuPicker(QWidget *parent) : QComboBox(parent)
{
    setFont(Theme::font(12));
    setFixedHeight(pickerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize MenuPicker::sizeHint() const
{
    return QSize(QComboBox::sizeHint().width(), pickerHeight);
}

QSize MenuPicker::minimumSizeHint() const
{
    // Lets a layout squeeze the picker below the width of its longest row; the painted text is
    // then elided.
    return QSize(60, pickerHeight);
}

void MenuPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.fillRect(box, QColor::fromRgbF(1, 1, 1, 0.75f));
    QPainterPath outline;
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline sharp and
    // inside the widget.
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(QPen(hasFocus() ? Theme::mint() : QColor::fromRgbF(0, 0, 0, 0.12f), 1));
    painter.drawPath(outline);

    const qreal chevronWidth = 7;
    // The right side gives up the chevron's width plus a padding on either side of it, so text
    // cannot run under the chevrons.
    const QRectF textRect = box.adjusted(horizontalPadding, 0, -(horizontalPadding * 2 + chevronWidth), 0);
    painter.setPen(isEnabled() ? Theme::ink() : Theme::mutedInk());
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, int(textRect.width())));

    // Up and down chevrons, stacked.
    const qreal cx = box.right() - horizontalPadding - chevronWidth / 2;
    const qreal cy = box.center().y();
    QPen pen(Theme::mutedInk(), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const qreal half = chevronWidth / 2;
    // With cy at 12 this one spans 10 up to 6.5 and the next 14 down to 17.5, leaving a gap of 4
    // around the centre.
    painter.drawPolyline(QPolygonF({QPointF(cx - half, cy - 2), QPointF(cx, cy - 5.5), QPointF(cx + half, cy - 2)}));
    painter.drawPolyline(QPolygonF({QPointF(cx - half, cy + 2), QPointF(cx, cy + 5.5), QPointF(cx + half, cy + 2)}));
}

void MenuPicker::wheelEvent(QWheelEvent *event)
{
    // A wheel step over the closed menu scrolls what holds it.
    event->ignore();
}

void MenuPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        showPopup();
        return;
    // QComboBox would move the selection on these keys; ignored, they reach the parent, which may
    // scroll.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        event->ignore();
        return;
    default:
        break;
    }
    // Typing would jump to the row that starts with the letter.
    if (!event->text().isEmpty() && event->text() != QLatin1String(" ") && event->text().at(0).isPrint()) {
        event->ignore();
        return;
    }
    // Space gets here and opens the list, as do keys without printable text, such as Escape.
    QComboBox::keyPressEvent(event);
}
