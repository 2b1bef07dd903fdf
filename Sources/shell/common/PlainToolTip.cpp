#include "PlainToolTip.h"

#include <QTextDocument>
#include <QWidget>

namespace PlainToolTip {

void set(QWidget *widget, const QString &text, Qt::WhiteSpaceMode mode)
{
    // Escaped into rich text, which the tooltip shows as the characters themselves.
    widget->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, mode));
}

} // namespace PlainToolTip
