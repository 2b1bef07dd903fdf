/*
 * Hands out the window's colours and fonts through functions. Colours come back as references to
 * function-local statics, so they can be used from other static initialisers and need no copy.
 * Fonts are built anew on each call.
 */
#include "Theme.h"

namespace {
QColor rgb(double r, double g, double b)
{
    // Components run from 0 to 1: mint's 0.13, 0.72, 0.60 is about 33, 184, 153 on the 255 scale.
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}
} // namespace

namespace Theme {

// Function-local statics: built once, thread-safe, on first use.
#define MIRELO_THEME_COLOUR(name, r, g, b)                                                                   \
    const QColor &name()                                                                                     \
    {                                                                                                        \
        static const QColor colour = rgb(r, g, b);                                                           \
        return colour;                                                                                       \
    }

// Each entry defines one function, so a new colour also needs its declaration in Theme.h before
// other files can use it.
MIRELO_THEME_COLOUR(mint, 0.13, 0.72, 0.60)
MIRELO_THEME_COLOUR(mintSoft, 0.88, 0.96, 0.92)
MIRELO_THEME_COLOUR(canvas, 0.985, 0.99, 0.985)
MIRELO_THEME_COLOUR(layoutCanvas, 0.93, 0.97, 0.95)
MIRELO_THEME_COLOUR(ink, 0.10, 0.15, 0.17)
MIRELO_THEME_COLOUR(mutedInk, 0.40, 0.50, 0.46)
MIRELO_THEME_COLOUR(authTextMain, 0.09, 0.15, 0.22)
MIRELO_THEME_COLOUR(authTextMuted, 0.45, 0.51, 0.60)
MIRELO_THEME_COLOUR(authPlaceholder, 0.64, 0.69, 0.75)
MIRELO_THEME_COLOUR(authPrimaryStart, 0.14, 0.53, 0.97)
MIRELO_THEME_COLOUR(authPrimaryEnd, 0.39, 0.70, 0.99)
MIRELO_THEME_COLOUR(authBorder, 0.84, 0.88, 0.93)
MIRELO_THEME_COLOUR(authTabBackground, 0.91, 0.94, 0.97)
MIRELO_THEME_COLOUR(navigationBackground, 0.95, 0.98, 0.96)

#undef MIRELO_THEME_COLOUR

const QColor &primaryText()
{
    // Alpha 217 out of 255 is 0.85.
    static const QColor colour(0, 0, 0, 217);
    return colour;
}

const QColor &authInputBackground()
{
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.92f);
    return colour;
}

QStringList fontFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")};
}

// Sizes round to whole pixels and stop at 1, because QFont rejects a pixel size of 0: 12.5 becomes
// 13 and 0.3 becomes 1. A pixel size, unlike a point size, does not change with the screen's DPI.
QFont font(qreal pointSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(fontFamilies());
    // One point of the design is one logical pixel here.
    f.setPixelSize(qMax(1, qRound(pointSize)));
    f.setWeight(weight);
    return f;
}

} // namespace Theme
