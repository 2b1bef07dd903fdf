#include "LoginView.h"

#include "ApplicationIcon.h"
#include "AuthBackground.h"
#include "AuthBrandHeader.h"
#include "AuthField.h"
#include "AuthPasswordInput.h"
#include "AuthPrimaryButton.h"
#include "AuthStore.h"
#include "AuthSwitcher.h"
#include "WindowCoordinator.h"

#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// Shows or hides `widget`; with a duration, a widget that appears fades in.
void setShown(QWidget *widget, bool shown, int durationMs)
{
    const bool appearing = shown && widget->isHidden();
    widget->setVisible(shown);
    if (!appearing || durationMs <= 0)
        return;
    QPointer<QGraphicsOpacityEffect> effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, effect] {
        // A later switch may have put its own fade in place meanwhile.
        if (effect && widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QIcon headerIcon()
{
    const QIcon running = QApplication::windowIcon();
    return running.isNull() ? ApplicationIcon::icon() : running;
}
} // namespace

LoginView::LoginView(const AppEnvironment &env, QWidget *parent)
    : QWidget(parent), m_env(env), m_seenRegisteredPhone(env.authStore->registrationCompletedPhone())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Scrolls when the window is shorter than the screen, with a scroll bar
    // that says so; the background stays put behind it.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, not the scroller
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // No wider than the form needs, so the form stays whole beside the
    // scroll bar, and no taller than what the current form shows, so the
    // bar appears only when some of it is out of sight.
    auto *content = new QWidget;
    content->setMinimumWidth(formWidth);
    auto *column = new QVBoxLayout(content);
    // Scrolled to its end, the footer keeps the room below it that it has
    // above it.
    column->setContentsMargins(0, 0, 0, scrollEndMargin);
    column->setSpacing(0);

    m_header = new AuthBrandHeader(headerIcon(), content);
    column->addWidget(m_header, 0, Qt::AlignHCenter);

    m_modeSwitcher = new AuthSwitcher({rawValue(AuthMode::login), rawValue(AuthMode::registerAccount)},
                                      AuthSwitcher::modeTrack(), AuthTabButton::modeLook(), content);
    connect(m_modeSwitcher, &AuthSwitcher::tabClicked, this,
            [this](int index) { selectMode(allAuthModes().at(index)); });
    column->addWidget(m_modeSwitcher, 0, Qt::AlignHCenter);

    m_loginForm = buildLoginForm();
    m_registerForm = buildRegisterForm();
    m_recoveryForm = buildRecoveryForm();
    for (QWidget *form : {m_loginForm, m_registerForm, m_recoveryForm}) {
        form->setParent(content);
        form->setFixedWidth(formWidth);
        // Never squeezed: a window too short for it scrolls instead.
        form->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(form, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on: let the background show

    connect(m_env.authStore, &AuthStore::isBusyChanged, this, [this] {
        for (AuthPrimaryButton *button : std::as_const(m_primaryButtons))
            button->setBusy(m_env.authStore->isBusy());
    });
    connect(m_env.authStore, &AuthStore::registrationCompletedPhoneChanged, this,
            &LoginView::registrationCompletedPhoneChanged);

    // Return runs the primary button of the form on screen, from any control.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &LoginView::runPrimaryButton);
    }
    refresh(0);
}

void LoginView::submit()
{
    AuthStore *auth = m_env.authStore;
    if (m_mode == AuthMode::registerAccount)
        auth->registerAccount(m_phone, m_email, m_smsCode, m_password, m_confirmation);
    else if (m_loginMethod == LoginMethod::smsCode)
        auth->loginWithSMSCode(m_phone, m_smsCode);
    else
        auth->login(m_phone, m_password);
}

void LoginView::resetPassword()
{
    m_env.authStore->resetPassword(m_recoveryPhone, m_recoveryEmail, m_recoveryPassword, m_recoveryConfirmation);
}

void LoginView::runPrimaryButton()
{
    for (AuthPrimaryButton *button : std::as_const(m_primaryButtons)) {
        if (button->isVisibleTo(this)) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
}

int LoginView::switchDuration() const
{
    return m_env.reduceMotion() ? 0 : switchDurationMs;
}

void LoginView::selectMode(AuthMode mode)
{
    // A request on its way belongs to the form that sent it: while it runs,
    // the switches do nothing (a second Space on the focus that the busy
    // button handed on must not change the form under it).
    if (m_env.authStore->isBusy())
        return;
    m_mode = mode;
    refresh(switchDuration());
}

void LoginView::selectLoginMethod(LoginMethod method)
{
    if (m_env.authStore->isBusy())
        return;
    m_loginMethod = method;
    refresh(switchDuration());
}

void LoginView::setShowingRecovery(bool showing)
{
    m_env.authStore->setMessage(QString());
    m_showingRecovery = showing;
    refresh(0);
}

void LoginView::registrationCompletedPhoneChanged()
{
    const std::optional<QString> registered = m_env.authStore->registrationCompletedPhone();
    if (registered == m_seenRegisteredPhone)
        return;
    m_seenRegisteredPhone = registered;
    if (!registered || registered->isEmpty())
        return;
    setText(&LoginView::m_phone, *registered);
    m_mode = AuthMode::login;
    m_loginMethod = LoginMethod::smsCode;
    for (TextField field : {&LoginView::m_email, &LoginView::m_smsCode, &LoginView::m_password,
                            &LoginView::m_confirmation})
        setText(field, QString());
    refresh(0);
    m_env.authStore->setMessage(QStringLiteral("注册成功，请使用手机号登录。"));
    (void)m_env.authStore->consumeRegistrationCompletedPhone();
}

void LoginView::refresh(int durationMs)
{
    QWidget *focus = QApplication::focusWidget();
    const bool recovery = m_showingRecovery;
    const bool login = m_mode == AuthMode::login;
    QString subtitle;
    if (recovery)
        subtitle = QStringLiteral("使用绑定的手机号和邮箱验证身份");
    else if (login)
        subtitle = QStringLiteral("同步和管理你的剪贴板");
    else
        subtitle = QStringLiteral("创建账号，开始保存你的数据");
    m_header->setTexts(recovery ? QStringLiteral("找回Mirelo密码") : QStringLiteral("登录Mirelo"), subtitle);

    m_modeSwitcher->setSelectedIndex(int(allAuthModes().indexOf(m_mode)), durationMs);
    m_methodSwitcher->setSelectedIndex(int(allLoginMethods().indexOf(m_loginMethod)), durationMs);
    const bool sms = m_loginMethod == LoginMethod::smsCode;
    setShown(m_smsCodeBlock, sms, durationMs);
    setShown(m_passwordBlock, !sms, durationMs);
    setShown(m_forgotRow, !sms, durationMs);

    m_modeSwitcher->setVisible(!recovery);
    setShown(m_loginForm, !recovery && login, durationMs);
    setShown(m_registerForm, !recovery && !login, durationMs);
    m_recoveryForm->setVisible(recovery);

    // Focus in a field that went away goes to the first field on screen,
    // not round the chain to whatever control follows.
    if (focus && isAncestorOf(focus) && !focus->isVisibleTo(this)) {
        for (const auto &[field, editor] : std::as_const(m_textEditors)) {
            if (editor->isVisibleTo(this)) {
                editor->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked on every appearance; the coordinator sizes the window once per run.
    if (m_env.windowCoordinator)
        m_env.windowCoordinator->configureAuthWindowIfNeeded(contentHeight);
    if (!m_focusPlaced && m_firstEntry) {
        m_focusPlaced = true;
        m_firstEntry->setFocus(Qt::OtherFocusReason);
    }
}

void LoginView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (m_background.size() != size() * ratio || m_background.devicePixelRatio() != ratio)
        m_background = AuthBackground::render(size(), ratio);
    painter.drawImage(QPoint(0, 0), m_background);
}

// --- bindings

void LoginView::bindText(QLineEdit *editor, TextField text)
{
    m_textEditors.append({text, editor});
    editor->setText(this->*text);
    connect(editor, &QLineEdit::textChanged, this, [this, editor, text](const QString &value) {
        if (m_syncing)
            return;
        this->*text = value;
        // The other forms' fields bound to the same text follow.
        m_syncing = true;
        for (const auto &[field, other] : std::as_const(m_textEditors)) {
            if (field == text && other != editor && other->text() != value)
                other->setText(value);
        }
        m_syncing = false;
    });
}

void LoginView::setText(TextField text, const QString &value)
{
    this->*text = value;
    m_syncing = true;
    for (const auto &[field, editor] : std::as_const(m_textEditors)) {
        if (field == text && editor->text() != value)
            editor->setText(value);
    }
    m_syncing = false;
}

void LoginView::bindFlag(AuthPasswordInput *input, Flag flag)
{
    m_flagInputs.append({flag, input});
    input->setShowsText(this->*flag);
    connect(input, &AuthPasswordInput::toggleRequested, this, [this, flag] { setFlag(flag, !(this->*flag)); });
}

void LoginView::setFlag(Flag flag, bool value)
{
    this->*flag = value;
    for (const auto &[f, input] : std::as_const(m_flagInputs)) {
        if (f == flag)
            input->setShowsText(value);
    }
}
