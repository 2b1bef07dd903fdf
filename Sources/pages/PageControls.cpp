/*
 * Builds coloured labels and symbol pictures and styles sliders, so that bars and sheets share one
 * look.
 */
#include "PageControls.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QLabel>
#include <QSlider>

namespace {

// The channels are written as 0 to 255 and the alpha as a fraction, so an opaque mint becomes
// "rgba(33,184,153,1)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

namespace PageControls {

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *symbol(const QString &name, const QColor &colour, qreal pointSize, QWidget *parent)
{
    auto *picture = new QLabel(parent);
    // The pixmap is rendered for the parent's pixel ratio at this moment, or for 1.0 without a
    // parent.
    picture->setPixmap(SymbolIcon::pixmap(name, colour, SymbolIcon::pixelSizeForPointSize(pointSize),
                                          parent ? parent->devicePixelRatioF() : 1.0));
    return picture;
}

void tintSlider(QSlider *slider, const QColor &tint)
{
    // The knob is 12 high plus a 1-pixel border on both sides, 14 in all. The margin of -5 lets it
    // overhang the 4-pixel groove by that much: 4 + 5 + 5 = 14.
    slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: rgba(0,0,0,0.12); border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: white; border: 1px solid rgba(0,0,0,0.25);"
                       " width: 12px; height: 12px; margin: -5px 0; border-radius: 7px; }"
                       "QSlider::handle:horizontal:focus { border: 2px solid %1; }")
            .arg(rgba(tint)));
}

} // namespace PageControls
