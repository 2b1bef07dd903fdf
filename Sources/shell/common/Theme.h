#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

// The window's palette and layout widths. Each colour is built once, on first
// use, and never changes; any view may use any of them.
namespace Theme {

// Main interface.
const QColor &mint();
const QColor &mintSoft();
const QColor &canvas();
const QColor &layoutCanvas();
const QColor &ink();
const QColor &mutedInk();
// The platform's primary label colour (black at 0.85): the pages' default text colour.
const QColor &primaryText();

// Sign-in screen.
const QColor &authTextMain();
const QColor &authTextMuted();
const QColor &authPlaceholder();
const QColor &authPrimaryStart();
const QColor &authPrimaryEnd();
const QColor &authBorder();
const QColor &authTabBackground();
const QColor &authInputBackground(); // white at 0.92

// Shared by the navigation column, its card and the edge panel; not part of
// the palette above.
const QColor &navigationBackground();

// Widths in logical pixels (one macOS point each).
inline constexpr int sidebarWidth = 55;
inline constexpr int workAreaWidth = 360;
// Derived, so changing either part changes it.
constexpr int expandedWindowWidth()
{
    return sidebarWidth + workAreaWidth;
}

// Font families for every text of the window: simplified-Chinese glyph forms first.
QStringList fontFamilies();
// The UI font at a size in points (= logical pixels) and weight.
QFont font(qreal pointSize, QFont::Weight weight = QFont::Normal);

} // namespace Theme
