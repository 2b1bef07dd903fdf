#pragma once

#include "AppEnvironment.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in screen. For now a plain form: phone number and password to
// sign in, and with an SMS code to register. Built anew each time it is
// shown, so everything typed into it starts empty.
class LoginView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 420;
    static constexpr int contentHeight = 876;

    explicit LoginView(const AppEnvironment &env, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshState();

    AppEnvironment m_env;
    QLineEdit *m_phone;
    QLineEdit *m_password;
    QLineEdit *m_smsCode;
    QLabel *m_message;
    QList<QPushButton *> m_actions;
};
