#pragma once

#include "ClipboardItem.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// How one history entry looks: the list row (kind symbol or thumbnail,
// title, source, favourite star and age) or the image grid's tile. A plain
// value built anew for every drawing; the history page's item delegate
// paints with it and asks it where the preview button lies.
class ClipboardRow
{
public:
    static constexpr int listRowHeight = 62; // 46 high content, 8 above and below
    static constexpr qreal tileWidth = 130;
    static constexpr qreal tileHeight = 100;

    explicit ClipboardRow(const ClipboardItem &item, bool imageOnly = false, double imageScale = 1.0);

    // The title, or the kind's title when it is empty, on one line.
    static QString displayTitle(const ClipboardItem &item);
    static QSizeF tileSize(double imageScale);

    // Whether the entry can show an image at all (its kind and a path); the
    // decoded image still decides whether it does.
    bool wantsImage() const;
    // The box (in device pixels) the image is decoded to fit in.
    QSize imageBox(qreal devicePixelRatio) const;
    // The preview button's area inside `rect` (the row's thumbnail or the
    // whole tile); it exists only while an image is shown.
    QRectF previewButtonRect(const QRectF &rect) const;

    // `image` null: the kind's symbol or the placeholder tile, no button;
    // `decoding`: the image is on its way, so neither is drawn yet.
    void paint(QPainter *painter, const QRectF &rect, const QImage &image, bool previewPressed,
               bool decoding = false) const;

private:
    void paintStandardRow(QPainter *painter, const QRectF &rect, const QImage &image, bool pressed,
                          bool decoding) const;
    void paintImageOnlyRow(QPainter *painter, const QRectF &rect, const QImage &image, bool pressed,
                           bool decoding) const;
    QRectF tileRect(const QRectF &rect) const;

    ClipboardItem m_item;
    bool m_imageOnly;
    double m_imageScale;
};
