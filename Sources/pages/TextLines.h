#pragma once

#include <QFont>
#include <QStringList>

class QPainter;
class QRect;

// Breaking a text into the lines it takes on screen.
namespace TextLines {

// The lines `text` takes at `width` pixels in `font`: wrapped at words, or
// anywhere inside a word too long for a line; line breaks are kept. When
// more text follows the `maxLines`-th line, that line ends in "…".
QStringList wrap(const QString &text, const QFont &font, int width, int maxLines = INT_MAX);

// The height of those lines, one line spacing each.
int height(const QStringList &lines, const QFont &font);
// Draws them one under the other from the top of `area`, aligned to its leading edge.
void draw(QPainter *painter, const QStringList &lines, const QFont &font, const QRect &area);

} // namespace TextLines
