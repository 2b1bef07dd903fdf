/*
 * Puts a single line edit into the input shell and hands it the box's focus.
 */
#include "AuthTextInput.h"

#include <QHBoxLayout>
#include <QLineEdit>

AuthTextInput::AuthTextInput(const QString &symbol, const QString &placeholder, int width, QWidget *parent)
    : AuthInputShell(symbol, width, parent), m_entry(makeEntry(placeholder, this))
{
    contentLayout()->addWidget(m_entry);
    setFocusProxy(m_entry);
}
