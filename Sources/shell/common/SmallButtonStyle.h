#pragma once

#include <QColor>
#include <QString>

class QPushButton;

// The two small push-button looks of sheets and sections: bordered (white
// with a thin grey outline) and prominent (filled with a tint, white text).
// Both use the 11-point control font and never act as the dialog's default
// button, so Return in a sheet presses nothing by surprise.
namespace SmallButtonStyle {

void applyBordered(QPushButton *button, const QString &symbolName = QString());
void applyProminent(QPushButton *button, const QColor &tint, const QString &symbolName = QString());

} // namespace SmallButtonStyle
