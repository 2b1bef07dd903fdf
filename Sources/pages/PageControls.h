#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QSlider;
class QWidget;

// Labels, symbols and sliders of the history page's bars and sheets (the
// text buttons are TintedButton).
namespace PageControls {

// A text in one font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);
// A symbol as a picture (not a control), sized like text of `pointSize`.
QLabel *symbol(const QString &name, const QColor &colour, qreal pointSize, QWidget *parent);

// A slider whose filled part and knob take `tint`.
void tintSlider(QSlider *slider, const QColor &tint);

} // namespace PageControls
