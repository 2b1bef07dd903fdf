/*
 * Configures a QLineEdit once, in its constructor; focus changes are then handled by the style
 * sheet alone, with no event code.
 */
#include "RoundedTextField.h"

#include "Theme.h"

#include <limits>

RoundedTextField::RoundedTextField(const QString &placeholder, QWidget *parent) : QLineEdit(parent)
{
    // No cut at QLineEdit's default 32767 characters: a stored text is shown and saved whole.
    setMaxLength(std::numeric_limits<int>::max());
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setFont(Theme::font(13));
    setMinimumHeight(24);
    const QColor mint = Theme::mint();
    // The type selector keeps these rules off plain QLineEdits. The three arg calls fill %1, %2
    // and %3 in order, so red, green and blue must stay in this sequence.
    setStyleSheet(QStringLiteral("RoundedTextField { background: white; color: rgba(0,0,0,217);"
                                 " border: 1px solid rgba(0,0,0,46); border-radius: 5px; padding: 1px 6px; }"
                                 "RoundedTextField:focus { border: 1px solid rgb(%1,%2,%3); }")
                      .arg(mint.red())
                      .arg(mint.green())
                      .arg(mint.blue()));
}
