#pragma once

#include "AuthInputShell.h"

class AuthEyeButton;

// A password entry with the eye that shows or hides it. One line edit whose
// echo mode changes, so the text and the cursor stay as they were. The
// visibility itself belongs to the screen: the eye only asks for a change.
class AuthPasswordInput : public AuthInputShell
{
    Q_OBJECT
public:
    explicit AuthPasswordInput(const QString &placeholder, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_entry; }
    AuthEyeButton *eyeButton() const { return m_eye; }
    bool showsText() const;
    void setShowsText(bool shows);

Q_SIGNALS:
    void toggleRequested();

private:
    QLineEdit *m_entry;
    AuthEyeButton *m_eye;
};
