#pragma once

#include "AppEnvironment.h"
#include "AuthMode.h"
#include "LoginMethod.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class AuthBrandHeader;
class AuthField;
class AuthPasswordInput;
class AuthPrimaryButton;
class AuthSwitcher;
class QLineEdit;
class QScrollArea;

// The sign-in screen: login by SMS code or password, registration and the
// password-recovery form. It holds only what is typed and which form shows;
// every check, request and message belongs to the account service, which
// gets the texts exactly as typed. The root view builds it anew each time it
// shows it, so nothing typed survives a sign-out.
class LoginView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int authWidth = 420;
    static constexpr int formWidth = 360;
    static constexpr int contentRegisterHeight = 826;
    static constexpr int authBottomExtraHeight = 50;
    static constexpr int contentHeight = contentRegisterHeight + authBottomExtraHeight;
    // Below the footer when a short window scrolls to the end.
    static constexpr int scrollEndMargin = 22;
    // The tab and method switches.
    static constexpr int switchDurationMs = 180;

    explicit LoginView(const AppEnvironment &env, QWidget *parent = nullptr);

    AuthMode mode() const { return m_mode; }
    LoginMethod loginMethod() const { return m_loginMethod; }
    bool showingRecovery() const { return m_showingRecovery; }
    QString phone() const { return m_phone; }
    QString email() const { return m_email; }
    QString smsCode() const { return m_smsCode; }
    QString password() const { return m_password; }
    QString confirmation() const { return m_confirmation; }
    QString recoveryPhone() const { return m_recoveryPhone; }
    QString recoveryEmail() const { return m_recoveryEmail; }
    QString recoveryPassword() const { return m_recoveryPassword; }
    QString recoveryConfirmation() const { return m_recoveryConfirmation; }
    bool showPassword() const { return m_showPassword; }
    bool showConfirmation() const { return m_showConfirmation; }

    // The primary button of the login and register forms.
    void submit();

    QSize sizeHint() const override { return {authWidth, contentHeight}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    using TextField = QString LoginView::*;
    using Flag = bool LoginView::*;

    // Builders of the forms and their parts.
    QWidget *buildLoginForm();
    QWidget *buildRegisterForm();
    QWidget *buildRecoveryForm();
    AuthField *textField(const QString &title, const QString &symbol, const QString &placeholder, TextField text,
                         QWidget *parent);
    AuthField *passwordField(const QString &title, const QString &placeholder, TextField text, Flag visible,
                             QWidget *parent);
    AuthField *smsCodeField(const QString &title, std::function<void()> sendAction, QWidget *parent);
    AuthPrimaryButton *primaryButton(const QString &title, std::function<void()> action, QWidget *parent);
    QWidget *linkRow(const QString &caption, int height, std::function<void()> action, QWidget *parent);
    // The status line and the footer hint, with the space above the hint.
    void addFormEnd(QWidget *form, int hintSpacing, const QString &hint);

    // Two-way links between the state and the widgets that show it.
    void bindText(QLineEdit *editor, TextField text);
    void setText(TextField text, const QString &value);
    void bindFlag(AuthPasswordInput *input, Flag flag);
    void setFlag(Flag flag, bool value);

    void selectMode(AuthMode mode);
    void selectLoginMethod(LoginMethod method);
    void setShowingRecovery(bool showing);
    void resetPassword();
    void registrationCompletedPhoneChanged();
    // Shows the form, header and footer of the current state.
    void refresh(int durationMs);
    int switchDuration() const;
    void runPrimaryButton();

    AppEnvironment m_env;

    AuthMode m_mode = AuthMode::login;
    LoginMethod m_loginMethod = LoginMethod::smsCode;
    bool m_showingRecovery = false;
    QString m_phone;
    QString m_email;
    QString m_smsCode;
    QString m_password;
    QString m_confirmation;
    QString m_recoveryPhone;
    QString m_recoveryEmail;
    QString m_recoveryPassword;
    QString m_recoveryConfirmation;
    bool m_showPassword = false;
    bool m_showConfirmation = false;

    // The registered phone last seen, so only a change starts the reaction.
    std::optional<QString> m_seenRegisteredPhone;

    QList<QPair<TextField, QLineEdit *>> m_textEditors;
    QList<QPair<Flag, AuthPasswordInput *>> m_flagInputs;
    bool m_syncing = false;

    QScrollArea *m_scroll = nullptr;
    AuthBrandHeader *m_header = nullptr;
    AuthSwitcher *m_modeSwitcher = nullptr;
    AuthSwitcher *m_methodSwitcher = nullptr;
    QWidget *m_loginForm = nullptr;
    QWidget *m_registerForm = nullptr;
    QWidget *m_recoveryForm = nullptr;
    AuthField *m_smsCodeBlock = nullptr;
    AuthField *m_passwordBlock = nullptr;
    QWidget *m_forgotRow = nullptr;
    QList<AuthPrimaryButton *> m_primaryButtons;
    QLineEdit *m_firstEntry = nullptr;
    bool m_focusPlaced = false;

    QImage m_background;
};
