#pragma once

#include "LineLimitedLabel.h"

#include <QWidget>
#include <functional>

class AuthStore;
class QLabel;
class QPushButton;

// The signed-in account and signing out. "退出登录" signs out first and
// then closes the sheet through `dismiss`. A long e-mail address wraps onto
// a second line and is cut there; its tooltip holds all of it.
class AccountSettingsSection : public QWidget
{
    Q_OBJECT
public:
    AccountSettingsSection(AuthStore &authStore, std::function<void()> dismiss, QWidget *parent = nullptr);

    QLabel *phoneLabel() const { return m_phone; }
    LineLimitedLabel *emailLabel() const { return m_email; }
    QPushButton *signOutButton() const { return m_signOut; }

private:
    void showAccount();

    AuthStore &m_authStore;
    std::function<void()> m_dismiss;
    QLabel *m_phone;
    LineLimitedLabel *m_email;
    QPushButton *m_signOut;
};
