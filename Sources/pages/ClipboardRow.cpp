/*
 * Paints one entry, either as a list row with a leading picture and two lines of text or as a tile
 * with only its picture. It loads nothing: imageBox tells the caller which pixel size to decode,
 * and paint receives the result together with the pressed and decoding states. The tile and button
 * rectangles are computed in one place each, so drawing and any caller asking for them agree.
 * Sizes are logical units, except for imageBox, which multiplies by the pixel ratio.
 */
#include "ClipboardRow.h"

#include "ClipKind.h"
#include "PressFeedbackButtonStyle.h"
#include "RelativeTime.h"
#include "SymbolIcon.h"
#include "TextLines.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal leadingWidth = 24;
// Taller than the 36 of the thumbnail: the symbol is centred in this slot, the thumbnail around
// the same middle.
constexpr qreal leadingHeight = 46;
constexpr qreal thumbnailHeight = 36;
constexpr qreal columnSpacing = 10;
constexpr qreal lineSpacing = 4;
constexpr qreal metaSpacing = 6;
constexpr qreal tilePadding = 8;

// The platform's standard orange.
QColor orange()
{
    return QColor(255, 149, 0);
}

QColor withOpacity(QColor colour, qreal opacity)
{
    // Multiplies with the colour's own alpha. The divider's 26 of 255, about 0.10, at 0.55 ends
    // near 0.056.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// The pressed look of the thumbnail and tile buttons, without its animation.
void paintPressed(QPainter *painter, const QRectF &rect)
{
    const auto look = PressFeedbackButtonStyle::lookFor(8);
    QPainterPath shade;
    shade.addRoundedRect(rect, look.cornerRadius, look.cornerRadius);
    painter->fillPath(shade, withOpacity(Qt::black, look.shadeOpacity));
}

// The pressed button's shrink about its centre.
void shrinkPressed(QPainter *painter, const QRectF &rect)
{
    const qreal s = PressFeedbackButtonStyle::lookFor(8).scale;
    // Moving the origin to the centre and back keeps the centre in place. The transform stays on
    // the painter until the caller restores it.
    painter->translate(rect.center());
    painter->scale(s, s);
    painter->translate(-rect.center());
}

void drawFitted(QPainter *painter, const QRectF &box, const QImage &image)
{
    const qreal dpr = image.devicePixelRatio();
    QSizeF size = QSizeF(image.size()) / dpr;
    // Fits the whole image and also enlarges small ones. A 400 by 200 image in a box of 24 by 36
    // becomes 24 by 12, leaving 12 free above and below.
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    painter->drawImage(target, image);
}

} // namespace

ClipboardRow::ClipboardRow(const ClipboardItem &item, bool imageOnly, double imageScale)
    : m_item(item), m_imageOnly(imageOnly), m_imageScale(imageScale)
{
}

QString ClipboardRow::displayTitle(const ClipboardItem &item)
{
    // An entry without a title shows the name of its kind.
    if (item.title().isEmpty())
        return title(item.kind());
    // A copied log can make a title of megabytes: its start is all a row shows.
    QString line = TextLines::prefix(item.title());
    // Each character is replaced by exactly one space, so the length stays the same and the
    // comparison below still tells whether the prefix was cut.
    for (QChar &c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    if (line.size() < item.title().size())
        line += QChar(0x2026);
    return line;
}

QSizeF ClipboardRow::tileSize(double imageScale)
{
    return {tileWidth * imageScale, tileHeight * imageScale};
}

bool ClipboardRow::wantsImage() const
{
    // Both are needed: an image entry without a path gets the symbol of its kind instead.
    return m_item.kind() == ClipKind::image && m_item.imagePath().has_value();
}

QSize ClipboardRow::imageBox(qreal dpr) const
{
    // A tile loses the padding on both sides, the same area the picture is later drawn into. A
    // list thumbnail at ratio 2 asks for 48 by 72 pixels.
    const QSizeF box = m_imageOnly ? tileSize(m_imageScale) - QSizeF(2 * tilePadding, 2 * tilePadding)
                                   : QSizeF(leadingWidth, thumbnailHeight);
    // At least one pixel each way, since a very small scale could leave nothing after the padding.
    return (box * dpr).toSize().expandedTo(QSize(1, 1));
}

QRectF ClipboardRow::tileRect(const QRectF &rect) const
{
    // The tile sits at the cell's top centre; the cell adds the grid's gaps.
    const QSizeF size = tileSize(m_imageScale);
    // A tile 180 wide in a cell of 200 starts 10 from the left; the spare height stays below it.
    return QRectF(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(), size.height());
}

QRectF ClipboardRow::previewButtonRect(const QRectF &rect) const
{
    if (m_imageOnly)
        return tileRect(rect);
    // Centred in the full row. The content area loses 8 at both top and bottom, so its middle,
    // used for the text, is the same.
    const qreal top = rect.top() + (rect.height() - thumbnailHeight) / 2;
    return QRectF(rect.left(), top, leadingWidth, thumbnailHeight);
}

void ClipboardRow::paint(QPainter *painter, const QRectF &rect, const QImage &image, bool previewPressed,
                         bool decoding) const
{
    // The render hints, and a pressed tile's shrink, are undone by the restore at the end. A press
    // without a picture is dropped in both forms, as there is no button to press.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_imageOnly)
        paintImageOnlyRow(painter, rect, image, previewPressed && !image.isNull(), decoding);
    else
        paintStandardRow(painter, rect, image, previewPressed && !image.isNull(), decoding);
    painter->restore();
}

void ClipboardRow::paintImageOnlyRow(QPainter *painter, const QRectF &rect, const QImage &image, bool pressed,
                                     bool decoding) const
{
    const QRectF tile = tileRect(rect);
    // Comes before any drawing, so background, picture and border shrink together.
    if (pressed)
        shrinkPressed(painter, tile);
    QPainterPath shape;
    shape.addRoundedRect(tile, 12, 12);
    painter->fillPath(shape, withOpacity(Qt::white, 0.88));
    // Tested before the null image, because a picture still being decoded is null too and would
    // flash the placeholder symbol.
    if (decoding) {
        // The picture is on its way: the bare tile until then.
    } else if (image.isNull()) {
        const qreal side = SymbolIcon::pixelSizeForPointSize(28);
        SymbolIcon::paint(painter, QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                          QStringLiteral("photo"), Theme::mutedInk());
    } else {
        drawFitted(painter, tile.adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding), image);
    }
    painter->setPen(QPen(withOpacity(Theme::mint(), 0.16), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    // Last, so the shade covers the picture and the border as well.
    if (pressed)
        paintPressed(painter, tile);
}

void ClipboardRow::paintStandardRow(QPainter *painter, const QRectF &rect, const QImage &image, bool pressed,
                                    bool decoding) const
{
    const QRectF content = rect.adjusted(0, 8, 0, -8);
    const QRectF leading(content.left(), content.center().y() - leadingHeight / 2, leadingWidth, leadingHeight);

    if (decoding) {
        // The thumbnail is on its way: an empty slot until then.
    } else if (image.isNull()) {
        const qreal side = SymbolIcon::pixelSizeForPointSize(18);
        SymbolIcon::paint(painter, QRectF(leading.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                          icon(m_item.kind()), Theme::mint());
    } else {
        const QRectF thumb = previewButtonRect(rect);
        // A save of its own, so the shrink and the clip end with the thumbnail and the text beside
        // it keeps its size.
        painter->save();
        if (pressed)
            shrinkPressed(painter, thumb);
        QPainterPath clip;
        clip.addRoundedRect(thumb, 7, 7);
        painter->setClipPath(clip);
        drawFitted(painter, thumb, image);
        // The shade brings its own rounded path, so the thumbnail's clip is lifted first.
        painter->setClipping(false);
        if (pressed)
            paintPressed(painter, thumb);
        painter->restore();
    }

    // Text column: title, then the meta line, centred as one block.
    const qreal left = leading.right() + columnSpacing;
    // Never negative, even in a row narrower than the leading slot and its gap.
    const qreal width = qMax<qreal>(0, content.right() - left);
    const QString titleText = displayTitle(m_item);

    // The title shrinks to 82 % of its size, then is cut at the tail.
    QFont titleFont = Theme::font(13);
    // Tries 13, 12 and 11 pixels and stops at the first that fits. If none does, the font stays at
    // 11 and the text is elided below.
    for (int px = 13; px >= 11; --px) {
        titleFont.setPixelSize(px);
        if (TextLines::fits(titleText, QFontMetricsF(titleFont), width))
            break;
    }
    const QFont metaFont = Theme::font(9.5);
    // Measured at the full title size even when the title shrinks, so the two lines sit at the
    // same height in every row.
    const QFontMetricsF titleMetrics(Theme::font(13));
    const QFontMetricsF metaMetrics(metaFont);
    const qreal blockHeight = titleMetrics.height() + lineSpacing + metaMetrics.height();
    const qreal top = content.center().y() - blockHeight / 2;

    const QRectF titleRect(left, top, width, titleMetrics.height());
    painter->setFont(titleFont);
    painter->setPen(Theme::ink());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      TextLines::elided(titleText, QFontMetricsF(titleFont), width));

    // Meta line: source (gives way), star, at least 4 of space, age (never cut).
    const QRectF metaRect(left, titleRect.bottom() + lineSpacing, width, metaMetrics.height());
    painter->setFont(metaFont);
    painter->setPen(Theme::mutedInk());
    const QString age = legacyRelativeTime(m_item.createdAt());
    const qreal ageWidth = metaMetrics.horizontalAdvance(age);
    const qreal starSide = SymbolIcon::pixelSizeForPointSize(9.5);
    const qreal starPart = m_item.favorite() ? starSide + metaSpacing : 0;
    // With a width of 300, an age of 50 and a star of 10, the source gets 300 - 50 - 4 - 12 - 16 =
    // 218. The star then ends at 234 at the latest, clear of the age at 250.
    const qreal sourceRoom = qMax<qreal>(0, width - ageWidth - 4 - 2 * metaSpacing - starPart);
    const QString source = TextLines::elided(QStringLiteral("来源：") + TextLines::prefix(m_item.source()),
                                             metaMetrics, sourceRoom);
    // The width of the text as drawn, not of its room, so the star follows a short source
    // directly.
    const qreal sourceWidth = metaMetrics.horizontalAdvance(source);
    painter->drawText(QRectF(left, metaRect.top(), sourceRoom, metaRect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      source);
    if (m_item.favorite()) {
        const QRectF star(left + sourceWidth + metaSpacing, metaRect.center().y() - starSide / 2, starSide, starSide);
        SymbolIcon::paint(painter, star, QStringLiteral("star.fill"), orange());
    }
    // One unit wider than measured, so rounding cannot clip the last character.
    painter->drawText(QRectF(metaRect.right() - ageWidth, metaRect.top(), ageWidth + 1, metaRect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, age);

    // The divider over the bottom edge; it adds no height.
    painter->setPen(QPen(withOpacity(QColor(0, 0, 0, 26), 0.55), 1));
    // Half a unit up, so the line of width 1 lies inside the row instead of straddling its edge.
    painter->drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
}
