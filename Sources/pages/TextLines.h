#pragma once

#include <QFont>
#include <QStringList>

class QPainter;
class QRect;

// Breaking a text into the lines it takes on screen.
namespace TextLines {

// The most characters of one text that a view measures and draws: laying
// out a text costs time in its length, and a copied log can be megabytes.
constexpr qsizetype shownLimit = 2000;

// The beginning of `text`: at most `limit` characters, no surrogate pair cut in two.
QString prefix(const QString &text, qsizetype limit = shownLimit);

// The lines `text` takes at `width` pixels in `font`: wrapped at words, or
// anywhere inside a word too long for a line; line breaks are kept. When
// more text follows the `maxLines`-th line, that line ends in "…". Only a
// bounded beginning of the text is laid out; when the lines end inside the
// text, the last one ends in "…" too.
QStringList wrap(const QString &text, const QFont &font, int width, int maxLines = INT_MAX);

// The height of those lines, one line spacing each.
int height(const QStringList &lines, const QFont &font);
// Draws them one under the other from the top of `area`, aligned to its leading edge.
void draw(QPainter *painter, const QStringList &lines, const QFont &font, const QRect &area);

} // namespace TextLines
