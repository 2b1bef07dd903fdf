#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QSlider;
class QWidget;

// Labels, symbols, text buttons and sliders of the pages' sheets and bars. No button is a
// dialog's default, so Return in a field never presses one.
namespace PageControls {

// Filled with the accent, white caption ("保存", "完成").
QPushButton *prominent(const QString &caption, QWidget *parent);
// Outlined, for the other choice beside a prominent one ("取消").
QPushButton *bordered(const QString &caption, QWidget *parent);
// Caption only, in `colour` ("重置").
QPushButton *borderless(const QString &caption, const QColor &colour, const QFont &font, QWidget *parent);

// A text in one font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);
// A symbol as a picture (not a control), sized like text of `pointSize`.
QLabel *symbol(const QString &name, const QColor &colour, qreal pointSize, QWidget *parent);

// A slider whose filled part and knob take `tint`.
void tintSlider(QSlider *slider, const QColor &tint);

} // namespace PageControls
