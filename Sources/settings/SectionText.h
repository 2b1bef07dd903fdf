#pragma once

#include <QLabel>

// What the sections share: a wrapping note in 11-point muted ink that is
// never cut short, a one-line text of a given size and colour, a thin
// divider with space above and below it, and tooltips of outside text.
namespace SectionText {

QLabel *note(const QString &text, QWidget *parent);
QLabel *line(const QString &text, qreal pointSize, QFont::Weight weight, const QColor &colour, QWidget *parent);
void setColour(QWidget *label, const QColor &colour);
QWidget *divider(int space, QWidget *parent);
// Shows `text` exactly as it is when the pointer rests on `widget`, even
// when it looks like markup; empty: no tooltip.
void setPlainToolTip(QWidget *widget, const QString &text);

} // namespace SectionText
