#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <optional>

class ClipboardListModel;
class EntryImageLoader;

// Paints the history page's rows or image tiles from the model's entries
// and plays the part of their one button: the thumbnail of a list row and
// the whole tile in the grid, present only while the image can be shown.
class ClipboardRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ClipboardRowDelegate(const ClipboardListModel *model, EntryImageLoader *loader, bool imageOnly,
                         QObject *parent = nullptr);

    bool imageOnly() const { return m_imageOnly; }
    double imageScale() const { return m_imageScale; }
    void setImageScale(double scale) { m_imageScale = scale; }
    // The grid cell: one tile and the 12-point gaps after it.
    QSize cellSize() const;
    // While the tile size is being changed, a picture already decoded at
    // another size is drawn scaled and no file is read for the new one.
    void setHoldReads(bool hold) { m_holdReads = hold; }

    // The decoded image the entry at `index` shows at `dpr`, null when it
    // shows none; none while it is still being decoded.
    std::optional<QImage> thumbnailFor(const QModelIndex &index, qreal dpr) const;
    // Same, with null also while it is being decoded.
    QImage imageFor(const QModelIndex &index, qreal dpr) const { return thumbnailFor(index, dpr).value_or(QImage()); }
    // Where the preview button of the row at `index` lies, in view coordinates;
    // empty when it has none.
    QRectF previewButtonRect(const QModelIndex &index, const QRect &visualRect, qreal dpr) const;

    // Lets go of a held button without a preview (released elsewhere).
    void clearPressed() { m_pressed = QPersistentModelIndex(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void previewRequested(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    const ClipboardListModel *m_model;
    EntryImageLoader *m_loader;
    bool m_imageOnly;
    double m_imageScale = 1.0;
    bool m_holdReads = false;
    QPersistentModelIndex m_pressed; // the button held down
};
