/*
 * Draws each entry through a ClipboardRow built for the moment and fed with whatever image the
 * loader has at hand. Painting and hit testing both ask thumbnailFor(), so the button takes clicks
 * only where an image can be drawn. A press on it is held in m_pressed, and the next left release
 * ends that press, with a preview request only if it lands on the same entry's button.
 */
#include "ClipboardRowDelegate.h"

#include "ClipboardListModel.h"
#include "ClipboardRow.h"
#include "EntryImageLoader.h"
#include "Theme.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

ClipboardRowDelegate::ClipboardRowDelegate(const ClipboardListModel *model, EntryImageLoader *loader,
                                           bool imageOnly, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_loader(loader), m_imageOnly(imageOnly)
{
}

QSize ClipboardRowDelegate::cellSize() const
{
    // Rounded up so that a fractional scale never cuts the tile: 162.5 wide gives a cell of 163 +
    // 12 = 175.
    const QSizeF tile = ClipboardRow::tileSize(m_imageScale);
    return QSize(qCeil(tile.width()) + 12, qCeil(tile.height()) + 12);
}

std::optional<QImage> ClipboardRowDelegate::thumbnailFor(const QModelIndex &index, qreal dpr) const
{
    // A null image here means "shows none"; nullopt would tell paint() that a decode is under way.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return QImage();
    const ClipboardItem &entry = m_model->item(index.row());
    const ClipboardRow row(entry, m_imageOnly, m_imageScale);
    if (!row.wantsImage())
        return QImage();
    // Dereferencing the path relies on the wantsImage() check above.
    std::optional<QImage> image = m_loader->thumbnail(*entry.imagePath(), row.imageBox(dpr), !m_holdReads);
    // The box is in device pixels, so the ratio must be set for drawing: 260 pixels at a ratio of
    // 2 cover 130 points.
    if (image && !image->isNull())
        image->setDevicePixelRatio(dpr);
    return image;
}

QRectF ClipboardRowDelegate::previewButtonRect(const QModelIndex &index, const QRect &visualRect, qreal dpr) const
{
    // An invalid or outdated index also ends here, before item() is asked for its row. The lookup
    // can itself start a read and a decode.
    if (imageFor(index, dpr).isNull())
        return {};
    return ClipboardRow(m_model->item(index.row()), m_imageOnly, m_imageScale).previewButtonRect(visualRect);
}

void ClipboardRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const ClipboardRow row(m_model->item(index.row()), m_imageOnly, m_imageScale);
    const std::optional<QImage> image = thumbnailFor(index, dpr);
    // The optional is split in two: no value becomes a null image with `decoding` set, while a
    // null image alone draws the symbol or placeholder.
    row.paint(painter, option.rect, image.value_or(QImage()), m_pressed.isValid() && m_pressed == index,
              !image.has_value());

    // Keyboard users see which row Return, Space and the menu key act on.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::mint(), 1.5);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF ring = m_imageOnly ? row.previewButtonRect(option.rect).adjusted(-2, -2, 2, 2)
                                        : QRectF(option.rect).adjusted(-6, 2, 6, -2);
        painter->drawRoundedRect(ring, m_imageOnly ? 13 : 8, m_imageOnly ? 13 : 8);
        painter->restore();
    }
}

QSize ClipboardRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_imageOnly ? cellSize() : QSize(1, ClipboardRow::listRowHeight);
}

bool ClipboardRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
    const QRectF button = previewButtonRect(index, option.rect, dpr);
    const bool onButton = !button.isEmpty() && button.contains(mouse->position());
    auto repaint = [&](const QModelIndex &i) {
        if (view && i.isValid())
            view->viewport()->update(view->visualRect(i));
    };

    // Qt sends a double click in place of the second press, so without it the second of two quick
    // clicks would not hold the button.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        && mouse->button() == Qt::LeftButton && onButton) {
        m_pressed = index;
        repaint(index);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_pressed.isValid()) {
        // Copied first, because the repaint and the comparison still need it, and cleared before
        // the signal, so a slot finds no button held. A release over another row still repaints
        // the pressed one.
        const QPersistentModelIndex pressed = m_pressed;
        m_pressed = QPersistentModelIndex();
        repaint(pressed);
        if (pressed == index && onButton)
            Q_EMIT previewRequested(index);
        return true;
    }
    return false;
}
