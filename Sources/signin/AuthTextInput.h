#pragma once

#include "AuthInputShell.h"

// A one-line text entry in an input box (360 wide unless told otherwise).
class AuthTextInput : public AuthInputShell
{
    Q_OBJECT
public:
    AuthTextInput(const QString &symbol, const QString &placeholder, int width = 360, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_entry; }

private:
    QLineEdit *m_entry;
};
