#pragma once

#include <QLabel>

// What the sections share: a wrapping note in 11-point muted ink that is
// never cut short, a one-line text of a given size and colour, a thin
// divider with space above and below it.
namespace SectionText {

QLabel *note(const QString &text, QWidget *parent);
QLabel *line(const QString &text, qreal pointSize, QFont::Weight weight, const QColor &colour, QWidget *parent);
void setColour(QWidget *label, const QColor &colour);
QWidget *divider(int space, QWidget *parent);

} // namespace SectionText
