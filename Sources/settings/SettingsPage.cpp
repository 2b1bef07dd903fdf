#include "SettingsPage.h"

#include "AuthStore.h"
#include "ClipboardStore.h"
#include "Theme.h"
#include "WindowCoordinator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingsPage::SettingsPage(const AppEnvironment &env, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_env(env), m_dismiss(std::move(dismiss))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("设置"), this);
    title->setFont(Theme::font(20, QFont::Bold));
    layout->addWidget(title);

    if (m_env.authStore && m_env.authStore->currentUser())
        layout->addWidget(new QLabel(QStringLiteral("当前账号：") + m_env.authStore->currentUser()->phone, this));

    auto *onTop = new QCheckBox(QStringLiteral("窗口置顶"), this);
    onTop->setChecked(m_env.settings && m_env.settings->boolValue(QStringLiteral("alwaysOnTop"), false));
    // Connected after filling, so opening the sheet writes nothing.
    connect(onTop, &QCheckBox::toggled, this, [this](bool on) { m_env.windowCoordinator->setAlwaysOnTop(on); });
    layout->addWidget(onTop);

    auto *legacy = new QHBoxLayout;
    auto *importLegacy = new QPushButton(QStringLiteral("导入旧版历史"), this);
    importLegacy->setAutoDefault(false);
    connect(importLegacy, &QPushButton::clicked, this, [this] { m_env.store->importLegacyCopyQ(); });
    legacy->addWidget(importLegacy);
    legacy->addStretch(1);
    layout->addLayout(legacy);
    m_migrationMessage = new QLabel(this);
    m_migrationMessage->setWordWrap(true);
    layout->addWidget(m_migrationMessage);
    const auto showMessage = [this] { m_migrationMessage->setText(m_env.store->migrationMessage()); };
    connect(m_env.store, &ClipboardStore::migrationMessageChanged, this, showMessage);
    showMessage();
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    auto *signOut = new QPushButton(QStringLiteral("退出登录"), this);
    signOut->setAutoDefault(false);
    connect(signOut, &QPushButton::clicked, this, [this] {
        m_env.authStore->logout();
        if (m_dismiss)
            m_dismiss();
    });
    buttons->addWidget(signOut);
    buttons->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("完成"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    buttons->addWidget(done);
    layout->addLayout(buttons);
    setMinimumSize(360, 260);
}
