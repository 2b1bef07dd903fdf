#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Our own drawings of the symbol names the interface uses ("star.fill",
// "doc.on.clipboard", ...), tinted in one colour. An unknown name gives a
// visible placeholder glyph, never an empty image.
class SymbolIcon
{
public:
    static bool has(const QString &name);
    // A square image of `pixelSize` logical pixels, for a device pixel ratio.
    static QPixmap pixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
    static QImage image(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
    // Same drawing at any size, for QIcon users (menus, line edits).
    static QIcon icon(const QString &name, const QColor &color);
    // Paints the symbol centred in `rect`, as large as fits.
    static void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color);
    // Every name with a drawing.
    static QStringList names();

    // The glyph size that sits like a text symbol of this point size.
    static int pixelSizeForPointSize(qreal pointSize) { return qRound(pointSize * 1.18); }
};
