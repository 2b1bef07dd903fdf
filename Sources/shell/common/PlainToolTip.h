#pragma once

#include <QString>
#include <Qt>

class QWidget;

// Tooltips of outside text (an address, a path, a server's message). A
// tooltip renders anything that looks like markup; these show the
// characters themselves.
namespace PlainToolTip {

// Gives `widget` the tooltip `text`, shown exactly as it is, line breaks
// kept; `mode` says whether runs of spaces are kept too. Empty: no tooltip.
void set(QWidget *widget, const QString &text, Qt::WhiteSpaceMode mode = Qt::WhiteSpaceNormal);

} // namespace PlainToolTip
