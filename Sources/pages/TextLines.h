#pragma once

#include <QFont>
#include <QStringList>

class QFontMetricsF;
class QPainter;
class QRect;

// Breaking a text into the lines it takes on screen. Measuring a
// multi-megabyte text takes seconds, so what shows only a line or a few
// measures only the start of the text that reaches past them.
namespace TextLines {

// Views measure and draw at most this many characters of a text: more than
// a line of any screen holds.
constexpr qsizetype shownLimit = 4000;

// The start of `text` that a view may measure: at most `limit` characters,
// never ending inside a surrogate pair.
QString shownPart(const QString &text, qsizetype limit = shownLimit);

// Whether `text` fits on one line of `width` pixels.
bool fits(const QString &text, const QFontMetricsF &metrics, qreal width);
// `text` on one line of `width` pixels, cut at its end with "…" when it does not fit.
QString elided(const QString &text, const QFontMetricsF &metrics, qreal width);
// The width of `text` on one line, or `cap` when it is wider.
qreal width(const QString &text, const QFontMetricsF &metrics, qreal cap);

// The lines `text` takes at `width` pixels in `font`: wrapped at words, or
// anywhere inside a word too long for a line; line breaks are kept. When
// more text follows the `maxLines`-th line, that line ends in "…".
QStringList wrap(const QString &text, const QFont &font, int width, int maxLines = INT_MAX);

// The height of those lines, one line spacing each.
int height(const QStringList &lines, const QFont &font);
// Draws them one under the other from the top of `area`, aligned to its leading edge.
void draw(QPainter *painter, const QStringList &lines, const QFont &font, const QRect &area);

} // namespace TextLines
