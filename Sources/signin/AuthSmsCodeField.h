#pragma once

#include <QWidget>

class AuthSendCodeButton;
class AuthTextInput;
class QLineEdit;

// The SMS-code entry (238 wide) and "获取验证码" beside it, 360 x 46.
class AuthSmsCodeField : public QWidget
{
    Q_OBJECT
public:
    explicit AuthSmsCodeField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const;
    AuthSendCodeButton *sendButton() const { return m_send; }

private:
    AuthTextInput *m_input;
    AuthSendCodeButton *m_send;
};
