// The three forms of the sign-in screen and the blocks they are made of.
#include "LoginView.h"

#include "AuthField.h"
#include "AuthFooterHint.h"
#include "AuthLinkButton.h"
#include "AuthPasswordInput.h"
#include "AuthPrimaryButton.h"
#include "AuthSendCodeButton.h"
#include "AuthSmsCodeField.h"
#include "AuthStatusLine.h"
#include "AuthStore.h"
#include "AuthSwitcher.h"
#include "AuthTextInput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString phoneSymbol = QStringLiteral("person.crop.circle");
const QString emailSymbol = QStringLiteral("envelope");
const QString normalHint = QStringLiteral("邮箱为可选项；登录支持短信验证码或手机号密码。");
const QString recoveryHint = QStringLiteral("邮箱验证码找回服务尚未接入，请稍后再试。");

// The space above the primary button, and the link row of the login form:
// an 18-high row whose 28-high link reaches 5 above and below it.
constexpr int linkRowHeight = 18;
constexpr int linkHeight = 28;
constexpr int linkOverhang = (linkHeight - linkRowHeight) / 2;

// With margins and spacing at zero, the addSpacing() calls of the builders are the only vertical
// gaps, so each gap in a form can be read straight from its code.
QVBoxLayout *formLayout(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Names the entry after its caption for assistive technology.
void label(AuthField *field, QLineEdit *entry)
{
    // This copies the caption's current text, so a caption changed later would leave the old
    // accessible name behind.
    entry->setAccessibleName(field->captionLabel()->text());
    field->captionLabel()->setBuddy(entry);
}
} // namespace

// The form is created without a parent, so the caller has to put it under one to have it deleted.
// Besides returning the form, this sets the switcher, the two method blocks and the forgot row as
// members, because they have to change after the form is built.
QWidget *LoginView::buildLoginForm()
{
    auto *form = new QWidget;
    QVBoxLayout *layout = formLayout(form);
    layout->addSpacing(22);
    // The register form binds its phone entry to the same member, so a number typed in one form
    // also belongs to the other.
    layout->addWidget(textField(QStringLiteral("手机号"), phoneSymbol, QStringLiteral("请输入手机号"),
                                &LoginView::m_phone, form));
    layout->addSpacing(18);

    // The order of these titles has to match allLoginMethods(): a click reports only the tab's
    // position, and that position is looked up in the list. Swapping the titles alone would select
    // the wrong method.
    m_methodSwitcher = new AuthSwitcher({rawValue(LoginMethod::smsCode), rawValue(LoginMethod::password)},
                                        AuthSwitcher::methodTrack(), AuthTabButton::methodLook(), form);
    connect(m_methodSwitcher, &AuthSwitcher::tabClicked, this,
            [this](int index) { selectLoginMethod(allLoginMethods().at(index)); });
    layout->addWidget(m_methodSwitcher);
    layout->addSpacing(21);

    // The caption and field follow the method; the other pair stays hidden.
    m_smsCodeBlock = smsCodeField(QStringLiteral("验证码"), [this] { m_env.authStore->sendLoginCode(m_phone); }, form);
    // Both blocks sit one after the other in the same layout. A box layout gives a hidden widget
    // no room, so the visible block takes the same place whichever method is chosen.
    layout->addWidget(m_smsCodeBlock);
    m_passwordBlock = passwordField(QStringLiteral("密码"), QStringLiteral("请输入密码"), &LoginView::m_password,
                                    &LoginView::m_showPassword, form);
    layout->addWidget(m_passwordBlock);

    // The link row keeps its place with the SMS method too, so nothing below moves.
    layout->addSpacing(9 - linkOverhang);
    // The fixed-size holder is what keeps the room: hiding m_forgotRow inside it leaves 28 pixels
    // taken, whereas a row placed directly in the form's layout would collapse.
    auto *rowHolder = new QWidget(form);
    rowHolder->setFixedSize(formWidth, linkHeight);
    auto *rowLayout = new QHBoxLayout(rowHolder);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_forgotRow = linkRow(QStringLiteral("忘记密码?"), linkHeight, [this] { setShowingRecovery(true); }, rowHolder);
    rowLayout->addWidget(m_forgotRow);
    layout->addWidget(rowHolder);
    // The overhang is (28 - 18) / 2 = 5, so the gaps become 9 - 5 = 4 above and 27 - 5 = 22 below.
    // With the 28-high holder that makes 54, the same as 9 + 18 + 27 for an 18-high row.
    layout->addSpacing(27 - linkOverhang);

    layout->addWidget(primaryButton(QStringLiteral("登录"), [this] { submit(); }, form));
    addFormEnd(form, 22, normalHint);
    return form;
}

// Phone, SMS code, password and the password's visibility are the same members the login form
// uses; only the email and the confirmation are new here. Both forms also end in submit(), which
// takes no argument and so has to tell them apart by the view's state.
QWidget *LoginView::buildRegisterForm()
{
    auto *form = new QWidget;
    QVBoxLayout *layout = formLayout(form);
    layout->addSpacing(22);
    layout->addWidget(textField(QStringLiteral("手机号"), phoneSymbol, QStringLiteral("请输入手机号"),
                                &LoginView::m_phone, form));
    layout->addSpacing(15);
    layout->addWidget(textField(QStringLiteral("邮箱（可选）"), emailSymbol, QStringLiteral("用于找回密码（可选）"),
                                &LoginView::m_email, form));
    layout->addSpacing(15);
    layout->addWidget(
        smsCodeField(QStringLiteral("短信验证码"), [this] { m_env.authStore->sendRegistrationCode(m_phone); }, form));
    layout->addSpacing(15);
    layout->addWidget(passwordField(QStringLiteral("密码"), QStringLiteral("至少 6 位"), &LoginView::m_password,
                                    &LoginView::m_showPassword, form));
    layout->addSpacing(15);
    layout->addWidget(passwordField(QStringLiteral("确认密码"), QStringLiteral("再次输入密码"),
                                    &LoginView::m_confirmation, &LoginView::m_showConfirmation, form));
    layout->addSpacing(27);
    layout->addWidget(primaryButton(QStringLiteral("注册"), [this] { submit(); }, form));
    addFormEnd(form, 20, normalHint);
    return form;
}

// The four texts have members of their own, so recovery input does not overwrite what was typed
// for login. The two visibility flags are shared with the other forms, so a password revealed
// there is revealed here too.
QWidget *LoginView::buildRecoveryForm()
{
    auto *form = new QWidget;
    QVBoxLayout *layout = formLayout(form);
    layout->addSpacing(22);
    layout->addWidget(textField(QStringLiteral("手机号"), phoneSymbol, QStringLiteral("注册时使用的手机号"),
                                &LoginView::m_recoveryPhone, form));
    layout->addSpacing(15);
    layout->addWidget(textField(QStringLiteral("邮箱"), emailSymbol, QStringLiteral("注册时绑定的邮箱"),
                                &LoginView::m_recoveryEmail, form));
    layout->addSpacing(15);
    layout->addWidget(passwordField(QStringLiteral("新密码"), QStringLiteral("至少 6 位"),
                                    &LoginView::m_recoveryPassword, &LoginView::m_showPassword, form));
    layout->addSpacing(15);
    layout->addWidget(passwordField(QStringLiteral("确认新密码"), QStringLiteral("再次输入新密码"),
                                    &LoginView::m_recoveryConfirmation, &LoginView::m_showConfirmation, form));
    layout->addSpacing(27);
    // The account service offers no reset yet: the button only brings up its notice.
    layout->addWidget(primaryButton(QStringLiteral("重置密码"), [this] { resetPassword(); }, form));
    layout->addWidget(linkRow(QStringLiteral("返回登录"), linkHeight, [this] { setShowingRecovery(false); }, form));
    addFormEnd(form, 20, recoveryHint);
    return form;
}

// The member pointer says which string the entry edits, so one builder serves every plain text
// entry, and two entries given the same pointer share one value.
AuthField *LoginView::textField(const QString &title, const QString &symbol, const QString &placeholder,
                                TextField text, QWidget *parent)
{
    auto *input = new AuthTextInput(symbol, placeholder);
    auto *field = new AuthField(title, input, parent);
    label(field, input->lineEdit());
    bindText(input->lineEdit(), text);
    // Only the first call sets this, across all forms: it is the phone entry of whichever form is
    // built first, and later entries leave it alone.
    if (!m_firstEntry)
        m_firstEntry = input->lineEdit();
    return field;
}

AuthField *LoginView::passwordField(const QString &title, const QString &placeholder, TextField text, Flag visible,
                                    QWidget *parent)
{
    auto *input = new AuthPasswordInput(placeholder);
    auto *field = new AuthField(title, input, parent);
    label(field, input->lineEdit());
    bindText(input->lineEdit(), text);
    bindFlag(input, visible);
    return field;
}

// There is no member pointer to pass, as every code entry edits m_smsCode. The action runs at the
// click, so a lambda that reads m_phone sends the number as it is then, not as it was when the
// form was built.
AuthField *LoginView::smsCodeField(const QString &title, std::function<void()> sendAction, QWidget *parent)
{
    auto *row = new AuthSmsCodeField;
    auto *field = new AuthField(title, row, parent);
    label(field, row->lineEdit());
    bindText(row->lineEdit(), &LoginView::m_smsCode);
    connect(row->sendButton(), &QAbstractButton::clicked, this, std::move(sendAction));
    return field;
}

AuthPrimaryButton *LoginView::primaryButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new AuthPrimaryButton(title, parent);
    // A form may be built while a request is running, so the button starts from the store's
    // present state. The list collects the buttons of all forms so that they can be reached
    // together later.
    button->setBusy(m_env.authStore->isBusy());
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    m_primaryButtons.append(button);
    return button;
}

QWidget *LoginView::linkRow(const QString &caption, int height, std::function<void()> action, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedSize(formWidth, height);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width and pushes the link to the end of the row.
    layout->addStretch(1);
    auto *link = new AuthLinkButton(caption, row);
    connect(link, &QAbstractButton::clicked, this, std::move(action));
    layout->addWidget(link);
    return row;
}

void LoginView::addFormEnd(QWidget *form, int hintSpacing, const QString &hint)
{
    // The cast is unchecked: the form must have got its layout from formLayout(). Call this last,
    // since widgets are appended in order.
    auto *layout = static_cast<QVBoxLayout *>(form->layout());
    layout->addWidget(new AuthStatusLine(m_env.authStore, form));
    layout->addSpacing(hintSpacing);
    layout->addWidget(new AuthFooterHint(hint, form));
}
