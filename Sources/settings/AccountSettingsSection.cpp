/*
 * Builds a card with the phone number and e-mail address of the current account, a note, and the
 * sign-out button beneath. The labels are filled by showAccount(), once at construction and again
 * whenever the store reports another user. Signing out goes through the same store, so the card
 * follows from its signal and the click handler does not touch the labels.
 */
#include "AccountSettingsSection.h"

#include "AuthStore.h"
#include "LineLimitedLabel.h"
#include "PlainToolTip.h"
#include "RoundedCard.h"
#include "SectionText.h"
#include "SmallButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

AccountSettingsSection::AccountSettingsSection(AuthStore &authStore, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_authStore(authStore), m_dismiss(std::move(dismiss))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *card = new RoundedCard(Theme::mintSoft(), 10, this);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(10);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("phone.fill"), Theme::mint(),
                                         SymbolIcon::pixelSizeForPointSize(13), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setFixedWidth(20);
    cardRow->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(SectionText::line(QStringLiteral("已登录账号"), 13, QFont::Medium, Theme::ink(), card));
    m_phone = SectionText::line(QString(), 12, QFont::Normal, Theme::mutedInk(), card);
    // Lets the number be selected with the mouse and copied.
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(m_phone);
    m_email = new LineLimitedLabel(2, Qt::ElideRight, card);
    m_email->setFont(Theme::font(11));
    SectionText::setColour(m_email, Theme::mutedInk());
    lines->addWidget(m_email);
    cardRow->addLayout(lines, 1);
    layout->addWidget(card);

    layout->addWidget(SectionText::note(
        QStringLiteral("剪贴板、问答和图片数据已按当前账号独立保存。退出后需要重新登录才能访问。"), this));

    m_signOut = new QPushButton(QStringLiteral("退出登录"), this);
    SmallButtonStyle::applyBordered(m_signOut);
    m_signOut->setAccessibleName(m_signOut->text());
    layout->addWidget(m_signOut, 0, Qt::AlignLeft);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        // The page may be gone once the sheet closes: take what is needed first.
        const std::function<void()> dismiss = m_dismiss;
        m_authStore.logout();
        // An empty std::function throws when called, so a section built without a dismiss action
        // just signs out.
        if (dismiss)
            dismiss();
    });

    // Connected with this section as receiver, so the connection ends with it. The direct call
    // after it fills in the state at construction, which no signal announces; both need m_phone
    // and m_email to exist already.
    connect(&m_authStore, &AuthStore::currentUserChanged, this, &AccountSettingsSection::showAccount);
    showAccount();
}

void AccountSettingsSection::showAccount()
{
    const std::optional<AccountUser> &user = m_authStore.currentUser();
    m_phone->setText(user ? user->phone : QStringLiteral("未登录"));
    // A signed-out state, a user without an address and an empty address all become an empty
    // string, which clears the text and tooltip and hides the row. The phone row stays visible and
    // says that nobody is signed in.
    const QString email = user && user->email ? *user->email : QString();
    m_email->setText(email);
    PlainToolTip::set(m_email, email);
    m_email->setVisible(!email.isEmpty());
}
