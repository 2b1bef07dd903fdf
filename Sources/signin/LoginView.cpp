#include "LoginView.h"

#include "AuthStore.h"
#include "Theme.h"
#include "WindowCoordinator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginView::LoginView(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setFixedWidth(contentWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 60, 30, 30);
    layout->setSpacing(14);

    auto *title = new QLabel(QStringLiteral("登录 Mirelo"), this);
    title->setFont(Theme::font(26, QFont::Bold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::authTextMain());
    title->setPalette(titlePalette);
    layout->addWidget(title);

    auto *form = new QFormLayout;
    form->setSpacing(10);
    m_phone = new QLineEdit(this);
    m_phone->setPlaceholderText(QStringLiteral("请输入手机号"));
    form->addRow(QStringLiteral("手机号"), m_phone);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("请输入密码"));
    form->addRow(QStringLiteral("密码"), m_password);
    m_smsCode = new QLineEdit(this);
    m_smsCode->setPlaceholderText(QStringLiteral("注册时填写 6 位验证码"));
    form->addRow(QStringLiteral("验证码"), m_smsCode);
    layout->addLayout(form);

    auto *login = new QPushButton(QStringLiteral("登录"), this);
    login->setDefault(true);
    connect(login, &QPushButton::clicked, this,
            [this] { m_env.authStore->login(m_phone->text(), m_password->text()); });
    connect(m_password, &QLineEdit::returnPressed, login, &QPushButton::click);
    layout->addWidget(login);

    auto *registerRow = new QHBoxLayout;
    auto *sendCode = new QPushButton(QStringLiteral("获取注册验证码"), this);
    connect(sendCode, &QPushButton::clicked, this, [this] { m_env.authStore->sendRegistrationCode(m_phone->text()); });
    registerRow->addWidget(sendCode);
    auto *registerButton = new QPushButton(QStringLiteral("注册"), this);
    connect(registerButton, &QPushButton::clicked, this, [this] {
        m_env.authStore->registerAccount(m_phone->text(), QString(), m_smsCode->text(), m_password->text(),
                                         m_password->text());
    });
    registerRow->addWidget(registerButton);
    layout->addLayout(registerRow);
    m_actions = {login, sendCode, registerButton};

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addStretch(1);

    connect(m_env.authStore, &AuthStore::messageChanged, this, &LoginView::refreshState);
    connect(m_env.authStore, &AuthStore::isBusyChanged, this, &LoginView::refreshState);
    // After a registration, sign in with the registered phone.
    // Consuming assigns the property again, which notifies again: only
    // consume a phone that is there.
    connect(m_env.authStore, &AuthStore::registrationCompletedPhoneChanged, this, [this] {
        if (!m_env.authStore->registrationCompletedPhone())
            return;
        if (const auto phone = m_env.authStore->consumeRegistrationCompletedPhone())
            m_phone->setText(*phone);
    });
    refreshState();
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The coordinator grants this once per run.
    if (m_env.windowCoordinator)
        m_env.windowCoordinator->configureAuthWindowIfNeeded(contentHeight);
}

void LoginView::refreshState()
{
    const QString message = m_env.authStore->message();
    m_message->setText(message);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText,
                     message.contains(QStringLiteral("成功")) ? Theme::authPrimaryStart() : QColor(0xE6, 0x7E, 0x22));
    m_message->setPalette(palette);
    for (QPushButton *button : std::as_const(m_actions))
        button->setEnabled(!m_env.authStore->isBusy());
}
