/*
 * Styles a push button in one call. common() sets the default-button flags, font, cursor and
 * optional icon, then the caller installs a style sheet with its colours written in as text. A
 * later change of tint therefore needs another call.
 */
#include "SmallButtonStyle.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QPushButton>

namespace {

QString rgba(const QColor &c, qreal alpha = 1.0)
{
    // The factor multiplies the colour's own alpha, so opaque white at 0.6 gives
    // rgba(255,255,255,0.600). QString::number writes a decimal point in every locale, as the
    // style sheet needs.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF() * alpha, 'f', 3));
}

void common(QPushButton *button, const QString &symbolName, const QColor &symbolColour)
{
    // Both flags matter: an auto-default button in a dialog becomes the default again as soon as
    // it gets focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(Theme::font(11));
    button->setCursor(Qt::PointingHandCursor);
    if (!symbolName.isEmpty()) {
        button->setIcon(SymbolIcon::icon(symbolName, symbolColour));
        button->setIconSize(QSize(13, 13));
    }
}

} // namespace

namespace SmallButtonStyle {

void applyBordered(QPushButton *button, const QString &symbolName)
{
    common(button, symbolName, Theme::ink());
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                         " border-radius: 5px; padding: 3px 9px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:focus { border-color: %4; }"
                                         "QPushButton:disabled { color: %5; background: %6; }")
                              .arg(rgba(Theme::ink()), rgba(Qt::black, 0.18), rgba(QColor(232, 235, 234)),
                                   rgba(Theme::mint()), rgba(Theme::ink(), 0.35), rgba(Qt::white, 0.6)));
}

void applyProminent(QPushButton *button, const QColor &tint, const QString &symbolName)
{
    common(button, symbolName, Qt::white);
    // Where two state rules match, the later one wins, so a focused button keeps its focus border
    // while pressed. darker(115) divides the tint's brightness by 1.15.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                         " border-radius: 5px; padding: 3px 10px; }"
                                         "QPushButton:pressed { background: %2; border-color: %2; }"
                                         "QPushButton:focus { border-color: %3; }"
                                         "QPushButton:disabled { background: %4; border-color: transparent;"
                                         " color: rgba(255,255,255,0.85); }")
                              .arg(rgba(tint), rgba(tint.darker(115)), rgba(Theme::ink(), 0.55),
                                   rgba(tint, 0.45)));
}

} // namespace SmallButtonStyle
