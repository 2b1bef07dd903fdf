/*
 * Draws the application icon in code, once per size, so that each size is rendered directly and
 * not scaled from another.
 */
#include "ApplicationIcon.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace ApplicationIcon {

QIcon icon()
{
    QIcon icon;
    for (const int side : {16, 32, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
        painter.fillPath(tile, Theme::mint());
        // Proportions follow the side: at 64 the corner radius is 14.08 and the inset 12.8,
        // leaving 38.4 for the symbol.
        const qreal inset = side * 0.2;
        SymbolIcon::paint(&painter, QRectF(inset, inset, side - 2 * inset, side - 2 * inset),
                          QStringLiteral("doc.on.clipboard"), Qt::white);
        // Painting must end before the pixmap is handed over.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace ApplicationIcon
