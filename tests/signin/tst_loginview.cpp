// The sign-in screen through its widgets: what each state shows, the
// requests each form sends to the local cloud service, busy and status
// display, the registration reaction, Return, the eye toggles, what
// assistive technology sees and the keyboard in the window as the
// application shows it.
#include "AuthEyeButton.h"
#include "AuthField.h"
#include "AuthFooterHint.h"
#include "AuthBrandHeader.h"
#include "AuthLinkButton.h"
#include "AuthSendCodeButton.h"
#include "PlainJson.h"
#include "SignInFixture.h"
#include "Theme.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>

using namespace SignIn;

namespace {
// The visible field captions, top to bottom.
QStringList fieldCaptions(QWidget *root)
{
    // findChildren() returns fields in object-tree order and includes those of hidden forms, so
    // the list is filtered by visibility and then sorted by height on screen. Reading order in the
    // expected lists therefore does not depend on the order in which the screen builds its fields.
    QList<AuthField *> fields;
    for (AuthField *field : root->findChildren<AuthField *>()) {
        if (field->isVisibleTo(root))
            fields.append(field);
    }
    std::sort(fields.begin(), fields.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    QStringList captions;
    for (AuthField *field : fields)
        captions.append(field->captionLabel()->text());
    return captions;
}

QString accessibleText(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(kind) : QStringLiteral("<none>");
}

// A body that is not a JSON object comes back as an empty object. Compared with a non-empty
// expected body it simply fails, with no parse error to handle here.
QJsonObject jsonBody(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}
} // namespace

// Tests start by opening the screen with open() or openInWindow(), then reach widgets through
// lookups by visible caption. The lookups run afresh on each call because a click can swap the
// form, and a null result is itself used as evidence that something does not show. Results are
// read from the widgets, from fixture->auth and from the requests that the cloud service received.
class TestLoginView : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> fixture;
    // Holds the screen when open() made it; openInWindow() leaves it null and fills the shell
    // below instead.
    std::unique_ptr<LoginView> bareView;
    // Set by openInWindow(), for tests that depend on the real window, such as scrolling and the
    // focus chain around the screen.
    std::unique_ptr<ShellWindow> shell;
    // Does not own the screen. It points into bareView or the shell, whichever was opened, and is
    // null until then, so the lookups below need an opener first.
    LoginView *view = nullptr;

    // The screen alone, at its own size.
    void open(const QUrl &cloudUrl = {})
    {
        // With no URL the requests go to the fixture's own cloud service; the busy tests pass the
        // address of a SilentServer to keep a request hanging.
        fixture->startAuth(cloudUrl);
        bareView = std::make_unique<LoginView>(fixture->env());
        view = bareView.get();
        view->resize(LoginView::authWidth, LoginView::contentHeight);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could still be null and the focus checks would fail at
        // random.
        QVERIFY(QTest::qWaitForWindowActive(view));
    }
    // The screen in the window, as the application shows it.
    void openInWindow(const QUrl &cloudUrl = {})
    {
        fixture->startAuth(cloudUrl);
        shell = std::make_unique<ShellWindow>(*fixture);
        view = shell->show();
        // The shell hands back the screen it shows, which the rest of the test then drives just
        // like the bare one.
        QVERIFY(view);
        shell->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell->window.get()));
    }

    // The widget type matters as well as the caption: "登录" and "注册" name both a switcher tab and a
    // primary button.
    AuthTabButton *tab(const QString &caption) { return visible<AuthTabButton>(view, caption); }
    QLineEdit *entry(const QString &caption) { return visible<QLineEdit>(view, caption); }
    // Needs no caption because one form shows at a time, so the visible primary button belongs to
    // that form.
    AuthPrimaryButton *primary() { return visible<AuthPrimaryButton>(view); }
    // Null while there is no message; several tests check exactly that.
    AuthStatusLine *statusLine() { return visible<AuthStatusLine>(view); }
    // Finds links, eyes, the send-code button and tabs by name. For "登录" the name is shared by a
    // tab and the primary button, so tests that want the button call primary() instead.
    QAbstractButton *control(const QString &name) { return visible<QAbstractButton>(view, name); }

    void type(const QString &caption, const QString &text)
    {
        QLineEdit *field = entry(caption);
        QVERIFY2(field, qPrintable(caption));
        click(field);
        QTest::keyClicks(field, text);
        // keyClicks() adds to what the field already holds, so the check looks at the end of the
        // text. Typing "9" into a field with "123456" leaves "1234569" and still passes.
        QVERIFY(field->text().endsWith(text));
    }
    // Walks to a state the way a user would: "登录", "注册", "密码登录",
    // "验证码登录" or "忘记密码?" in order.
    void go(const QStringList &steps)
    {
        for (const QString &step : steps) {
            // The two links are not tabs, so they go through control(). Each target is looked up
            // only when its turn comes, because "忘记密码?" does not show until the step before it has
            // opened the password form.
            QWidget *target = step == QStringLiteral("忘记密码?") || step == QStringLiteral("返回登录")
                                  ? static_cast<QWidget *>(control(step))
                                  : tab(step);
            QVERIFY2(target, qPrintable(step));
            click(target);
        }
    }
    // Presses "获取验证码" of the visible form and types the code that the
    // cloud service issued.
    void requestAndTypeCode(const QString &codeCaption, const QString &phone)
    {
        // The phone argument is the number as the service knows it, which can differ from the
        // field: "138 0013 8000" is typed with blanks but the code is filed under the bare digits.
        click(control(QStringLiteral("获取短信验证码")));
        // The message arrives with the service's answer, so after this wait the code has been
        // issued and can be read from the server.
        QTRY_COMPARE(fixture->auth->message(), codeSent);
        const auto code = fixture->cloud->server->lastSmsCode(phone);
        // No code for this number means the request went out with a different one; the check stops
        // the helper before the empty value is dereferenced.
        QVERIFY(code);
        type(codeCaption, *code);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // settings, messages or requests of another.
    void init() { fixture = std::make_unique<Fixture>(); }
    void cleanup()
    {
        // The screens were built on the fixture, so they are destroyed first and the fixture last.
        // Reversing the order would leave a live screen with a dead auth object behind it.
        view = nullptr;
        bareView.reset();
        shell.reset();
        fixture.reset();
    }

    // --- what each state shows

    void statesShowTheirForm_data()
    {
        // The first column is the route for go(); the others are what must show at its end. Values
        // in a row are streamed in the order of these calls, so a new column needs a value at the
        // same place in each row.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("screenshot");

        const QString normalHint = QStringLiteral("邮箱为可选项；登录支持短信验证码或手机号密码。");
        QTest::newRow("fresh: SMS login") << QStringList() << "登录Mirelo" << "同步和管理你的剪贴板"
                                          << QStringList{"手机号", "验证码"} << "登录" << QStringList() << normalHint
                                          << "login-sms.png";
        QTest::newRow("password login") << QStringList{"密码登录"} << "登录Mirelo" << "同步和管理你的剪贴板"
                                        << QStringList{"手机号", "密码"} << "登录" << QStringList{"忘记密码?"}
                                        << normalHint << "login-password.png";
        // Registration changes the subtitle and the button but not the title, so the title cannot
        // be used to tell this form from login.
        QTest::newRow("register keeps the title")
            << QStringList{"注册"} << "登录Mirelo" << "创建账号，开始保存你的数据"
            << QStringList{"手机号", "邮箱（可选）", "短信验证码", "密码", "确认密码"} << "注册" << QStringList()
            << normalHint << "register.png";
        // Takes two steps because the link to recovery belongs to the password form and does not
        // show on the SMS form that a fresh screen starts with.
        QTest::newRow("recovery") << QStringList{"密码登录", "忘记密码?"} << "找回Mirelo密码"
                                  << "使用绑定的手机号和邮箱验证身份"
                                  << QStringList{"手机号", "邮箱", "新密码", "确认新密码"} << "重置密码"
                                  << QStringList{"返回登录"} << "邮箱验证码找回服务尚未接入，请稍后再试。"
                                  << "recovery.png";
    }
    void statesShowTheirForm()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, fields);
        QFETCH(QString, button);
        QFETCH(QStringList, links);
        QFETCH(QString, hint);
        QFETCH(QString, screenshot);
        open();
        go(steps);

        auto *header = visible<AuthBrandHeader>(view);
        QCOMPARE(header->title(), title);
        QCOMPARE(header->subtitle(), subtitle);
        QCOMPARE(fieldCaptions(view), fields);
        QCOMPARE(primary()->title(), button);
        // The caption is what the button currently says and turns to "处理中…" while a request runs,
        // so an idle button has to show its title there.
        QCOMPARE(primary()->caption(), button);
        QStringList shownLinks;
        // The search also returns the links of forms that are hidden, hence the visibility test
        // before a link is counted.
        for (AuthLinkButton *link : view->findChildren<AuthLinkButton *>()) {
            if (link->isVisibleTo(view))
                shownLinks.append(link->text());
        }
        QCOMPARE(shownLinks, links);
        QCOMPARE(visible<AuthFooterHint>(view)->text(), hint);
        QVERIFY(!statusLine()); // no message yet: no status line
        // The recovery title is the one that differs between the rows, so it serves here as the
        // sign that the switcher should be gone.
        const bool recovery = title == QStringLiteral("找回Mirelo密码");
        QCOMPARE(bool(tab(QStringLiteral("注册"))), !recovery); // the switcher goes with the recovery form
        // Every field of a fresh screen is empty and every password masked.
        for (QLineEdit *edit : view->findChildren<QLineEdit *>()) {
            // The loop takes in the fields of hidden forms too, so a prefilled or unmasked field
            // fails the test even when its form is not the one on show. "密码" also matches "新密码",
            // "确认密码" and "确认新密码".
            QCOMPARE(edit->text(), QString());
            if (edit->accessibleName().contains(QStringLiteral("密码")))
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        saveScreenshot(view, screenshot);
    }

    void layoutKeepsItsPlaces()
    {
        open();
        // Positions are measured from the top of the whole screen, since y() alone would be
        // relative to whichever container holds the widget.
        auto yOf = [this](QWidget *w) { return w->mapTo(view, QPoint()).y(); };
        auto *switcher = tab(QStringLiteral("登录"))->parentWidget();
        QCOMPARE(switcher->width(), 360);
        QCOMPARE(switcher->mapTo(view, QPoint()).x(), 30); // centred in 420
        QCOMPARE(yOf(switcher), 216);
        // Kept for the method change further down, where the button has to stay at this same
        // height.
        const int buttonY = yOf(primary());
        // Header, switcher, then 293 from the form's top to the button.
        QCOMPARE(buttonY, 216 + 42 + 293);
        // No message: the hint follows the button at 22 (login) or 20 (register).
        QCOMPARE(yOf(visible<AuthFooterHint>(view)), buttonY + 48 + 22);
        go({QStringLiteral("密码登录")});
        QCOMPARE(yOf(primary()), buttonY); // the button does not jump with the method
        go({QStringLiteral("注册")});
        // The longer registration form puts the button at 216 + 42 + 454 = 712, and the hint at
        // 712 + 48 + 20 = 780.
        QCOMPARE(yOf(primary()), 216 + 42 + 454);
        QCOMPARE(yOf(visible<AuthFooterHint>(view)), yOf(primary()) + 48 + 20);
        // "密码登录" need not be pressed again: the login tab comes back with the method chosen
        // earlier, so the recovery link is already there.
        go({QStringLiteral("登录"), QStringLiteral("忘记密码?")});
        // Recovery has no switcher, so 22 stands where the other forms have 42: 216 + 22 + 348 =
        // 586. The back link follows the 48 high button directly, at 634.
        QCOMPARE(yOf(primary()), 216 + 22 + 348);
        QCOMPARE(yOf(control(QStringLiteral("返回登录"))), yOf(primary()) + 48);
    }

    void switchesAnimate_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void switchesAnimate()
    {
        QFETCH(bool, reduceMotion);
        // Written before open() so that the setting is in place when the screen is built.
        fixture->settings.setValue(QStringLiteral("reduceMotion"), reduceMotion);
        open();
        click(tab(QStringLiteral("注册")));
        QCOMPARE(view->mode(), AuthMode::registerAccount);
        AuthTabButton *registerTab = tab(QStringLiteral("注册"));
        QCOMPARE(registerTab->isSelected(), true);
        // Selection runs from 0 to 1. Straight after the click an animated tab is still on its
        // way, while reduced motion has put it at 1 at once. Any wait between the click and this
        // line would let the animation finish and break the "motion" row.
        QCOMPARE(registerTab->selection() < 1.0, !reduceMotion);
        // The form that appears fades in with it.
        QWidget *form = primary()->parentWidget();
        // The graphics effect exists only for the length of the fade, which makes its presence a
        // test for a running animation.
        QCOMPARE(bool(form->graphicsEffect()), !reduceMotion);
        QTRY_COMPARE(registerTab->selection(), 1.0);
        QCOMPARE(tab(QStringLiteral("登录"))->selection(), 0.0);
        // The effect has to be removed at the end of the fade, not merely reach full opacity.
        QTRY_VERIFY(!form->graphicsEffect());
    }

    void focusLeavingWithItsFormGoesToTheNewForm_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("focusAfter");
        // Both forms show a phone field, and the focus must end in the one that is visible after
        // the switch.
        QTest::newRow("to register") << QStringList{"注册"} << "手机号" << "手机号";
        QTest::newRow("method change") << QStringList{"密码登录"} << "验证码" << "手机号";
        QTest::newRow("to recovery") << QStringList{"密码登录", "忘记密码?"} << "密码" << "手机号";
        // The control case: the phone field stays on screen when only the login method changes, so
        // the focus has no reason to move.
        QTest::newRow("a shown field keeps it") << QStringList{"密码登录"} << "手机号" << "手机号";
    }
    void focusLeavingWithItsFormGoesToTheNewForm()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, focus);
        QFETCH(QString, focusAfter);
        open();
        for (const QString &step : steps) {
            // The field is focused before a step only if it shows there. In "to recovery" the SMS
            // form has no "密码", so nothing is focused before the first step; the password form has
            // it, and the second step then takes it away.
            if (QLineEdit *field = entry(focus))
                field->setFocus(Qt::MouseFocusReason);
            go({step});
        }
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && focused->isVisibleTo(view));
        // Compares the widget itself and not its caption, so a hidden field with the same caption
        // does not pass.
        QCOMPARE(focused, static_cast<QWidget *>(entry(focusAfter)));
    }

    void fieldsAreSharedBetweenTabs()
    {
        open();
        // Set before any switching, so that the check after three steps shows that the tabs leave
        // the message alone.
        fixture->auth->setMessage(QStringLiteral("登录成功"));
        type(QStringLiteral("手机号"), QStringLiteral("138 0013 8000"));
        type(QStringLiteral("验证码"), QStringLiteral("123456"));
        go({QStringLiteral("密码登录")});
        // The blank inside the password has to survive the switches as well.
        type(QStringLiteral("密码"), QStringLiteral("pass word"));
        go({QStringLiteral("注册")});
        // Switching keeps the status text.
        QCOMPARE(statusLine()->text(), QStringLiteral("登录成功"));
        QCOMPARE(entry(QStringLiteral("手机号"))->text(), QStringLiteral("138 0013 8000"));
        // The code field has another caption on the registration form but shows the same text as
        // the SMS login form.
        QCOMPARE(entry(QStringLiteral("短信验证码"))->text(), QStringLiteral("123456"));
        QCOMPARE(entry(QStringLiteral("密码"))->text(), QStringLiteral("pass word"));
        QCOMPARE(entry(QStringLiteral("邮箱（可选）"))->text(), QString());
        type(QStringLiteral("确认密码"), QStringLiteral("pass word"));
        // Changes the shared code from the registration side, to show that the sharing works in
        // both directions.
        type(QStringLiteral("短信验证码"), QStringLiteral("9"));
        // The method was left on password above, so SMS login has to be chosen again before its
        // code field shows.
        go({QStringLiteral("登录"), QStringLiteral("验证码登录")});
        QCOMPARE(entry(QStringLiteral("验证码"))->text(), QStringLiteral("1234569"));

        // The recovery form has fields of its own; the links empty the status line.
        go({QStringLiteral("密码登录"), QStringLiteral("忘记密码?")});
        QVERIFY(!statusLine());
        QCOMPARE(fixture->auth->message(), QString());
        // The login phone is filled at this point, so an empty field here proves that recovery
        // does not copy it.
        QCOMPARE(entry(QStringLiteral("手机号"))->text(), QString());
        type(QStringLiteral("手机号"), QStringLiteral("13700137000"));
        // A new message is needed because the way in has already emptied the line; now the link
        // back has to clear it too.
        fixture->auth->setMessage(QStringLiteral("请输入有效的 11 位手机号。"));
        go({QStringLiteral("返回登录")});
        QVERIFY(!statusLine());
        // The link returns to the method from which recovery was opened, not to the SMS form of a
        // fresh screen.
        QCOMPARE(view->loginMethod(), LoginMethod::password);
        QCOMPARE(entry(QStringLiteral("手机号"))->text(), QStringLiteral("138 0013 8000"));
        go({QStringLiteral("忘记密码?")});
        QCOMPARE(entry(QStringLiteral("手机号"))->text(), QStringLiteral("13700137000"));
        // Although the recovery form is showing its own number, phone() still reports the one that
        // login and registration share.
        QCOMPARE(view->phone(), QStringLiteral("138 0013 8000"));
        QCOMPARE(view->confirmation(), QStringLiteral("pass word"));
    }

    // --- requests

    void formSendsItsRequest_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("typed"); // caption, text; "<code>" asks for a code first
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body"); // "<code>" stands for the issued code
        QTest::addColumn<QString>("message");

        const QString loginOk = QStringLiteral("登录成功");
        const QString registered = QStringLiteral("注册成功，请使用手机号登录。");
        // The blanks are typed but must not be sent: the expected body holds the plain number.
        QTest::newRow("SMS login, phone with blanks")
            << QStringList() << QStringList{"手机号", "138 0013 8000", "验证码", "<code>"} << "登录"
            << "/v1/auth/login" << QJsonObject{{"phone", accountPhone}, {"smsCode", "<code>"}} << loginOk;
        // Passwords are treated differently from phone numbers: the text goes out exactly as
        // typed.
        QTest::newRow("password login, blanks kept")
            << QStringList{"密码登录"} << QStringList{"手机号", accountPhone, "密码", accountPassword} << "登录"
            << "/v1/auth/login" << QJsonObject{{"phone", accountPhone}, {"password", accountPassword}} << loginOk;
        QTest::newRow("registration with e-mail")
            << QStringList{"注册"}
            << QStringList{"手机号", newPhone, "邮箱（可选）", "new@example.com", "短信验证码", "<code>", "密码",
                           "secret1", "确认密码", "secret1"}
            << "注册" << "/v1/auth/register"
            << QJsonObject{{"phone", newPhone},
                           {"email", "new@example.com"},
                           {"smsCode", "<code>"},
                           {"password", "secret1"},
                           {"confirmation", "secret1"}}
            << registered;
        // An empty e-mail leaves the key out of the body altogether. The bodies are compared
        // whole, so sending "email" as an empty string would fail here.
        QTest::newRow("registration without e-mail")
            << QStringList{"注册"}
            << QStringList{"手机号", newPhone, "短信验证码", "<code>", "密码", "secret1", "确认密码", "secret1"}
            << "注册" << "/v1/auth/register"
            << QJsonObject{{"phone", newPhone}, {"smsCode", "<code>"}, {"password", "secret1"},
                           {"confirmation", "secret1"}}
            << registered;
        // Hyphens are dropped from the number in the same way as blanks.
        QTest::newRow("login code") << QStringList() << QStringList{"手机号", "138-0013-8000"} << "获取短信验证码"
                                    << "/v1/auth/login/send-code" << QJsonObject{{"phone", accountPhone}} << codeSent;
        QTest::newRow("registration code")
            << QStringList{"注册"} << QStringList{"手机号", newPhone} << "获取短信验证码"
            << "/v1/auth/register/send-code" << QJsonObject{{"phone", newPhone}} << codeSent;
    }
    void formSendsItsRequest()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, typed);
        QFETCH(QString, pressed);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        open();
        go(steps);
        QString code;
        // Captions and texts alternate, so the loop moves by two. For "手机号", "138 0013 8000",
        // "验证码", "<code>" it types the phone at i = 0 and asks for the code at i = 2. The phone
        // has to come first in a row because the code request needs it.
        for (qsizetype i = 0; i + 1 < typed.size(); i += 2) {
            if (typed.at(i + 1) == QStringLiteral("<code>")) {
                // The number is taken from the expected body, since the typed one may contain
                // blanks and the server files its codes under the plain number.
                const QString phone = body.value(QStringLiteral("phone")).toString();
                requestAndTypeCode(typed.at(i), phone);
                code = entry(typed.at(i))->text();
            } else {
                type(typed.at(i), typed.at(i + 1));
            }
        }
        // Forgets the send-code request made while filling the form, so that the count of one
        // below covers the pressed button alone.
        fixture->cloud->server->clearReceivedRequests();
        click(pressed == QStringLiteral("获取短信验证码") ? control(pressed) : static_cast<QWidget *>(primary()));
        QTRY_COMPARE(fixture->auth->message(), message);

        const auto requests = fixture->cloud->server->receivedRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, path);
        // The code is known only at run time, so the placeholder is replaced in the expected body
        // just before the comparison.
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.value() == QStringLiteral("<code>"))
                it.value() = code;
        }
        // Whole objects are compared, so an extra key is an error just as a missing one is.
        QCOMPARE(jsonBody(requests.first().body), body);
        QCOMPARE(statusLine()->text(), message);
        // Registration ends with its own success message but does not sign the user in; only the
        // two login rows expect that.
        QCOMPARE(fixture->auth->isLoggedIn(), message == QStringLiteral("登录成功"));
    }

    void resetOnlyShowsTheNotice()
    {
        open();
        go({QStringLiteral("密码登录"), QStringLiteral("忘记密码?")});
        type(QStringLiteral("手机号"), QStringLiteral("13800138000"));
        type(QStringLiteral("新密码"), QStringLiteral("secret2"));
        fixture->cloud->server->clearReceivedRequests();
        click(primary());
        const QString notice = QStringLiteral("当前云端找回密码还需要接入邮件验证码服务，暂未开放直接重置。");
        // Compared without waiting: the notice comes from the click itself and not from an answer
        // of the service.
        QCOMPARE(fixture->auth->message(), notice);
        QCOMPARE(statusLine()->text(), notice);
        QCOMPARE(statusLine()->palette().color(QPalette::WindowText), AuthStatusLine::orange());
        QCOMPARE(view->recoveryPhone(), QStringLiteral("13800138000"));
        QCOMPARE(view->recoveryPassword(), QStringLiteral("secret2"));
        // Requests start on a later turn of the event loop, so the loop runs for a moment before
        // the empty list counts as proof.
        QTest::qWait(50);
        QVERIFY(fixture->cloud->server->receivedRequests().isEmpty());
    }

    void sendCodeButtonNeverLocks()
    {
        open();
        type(QStringLiteral("手机号"), accountPhone);
        QAbstractButton *send = control(QStringLiteral("获取短信验证码"));
        click(send);
        click(send); // at once, while the first request runs
        // Both clicks count and each sends its request, so two are expected below. The button must
        // not be disabled by the request that is still running.
        QVERIFY(send->isEnabled());
        QTRY_COMPARE(fixture->cloud->requests(QStringLiteral("/v1/auth/login/send-code")).size(), 2);
    }

    // --- busy, status and errors

    void busyButtonShowsProgressAndTakesNothing()
    {
        // Accepts the connection and gives no answer, which holds the screen in its busy state
        // until dropAll().
        SilentServer slowCloud;
        QVERIFY(slowCloud.isListening());
        open(slowCloud.url());
        go({QStringLiteral("密码登录")});
        type(QStringLiteral("手机号"), accountPhone);
        type(QStringLiteral("密码"), accountPassword);
        click(primary());
        // The request does not start inside the click, so the busy state has to be waited for.
        QTRY_VERIFY(fixture->auth->isBusy());
        QTRY_COMPARE(slowCloud.connections(), 1);

        AuthPrimaryButton *button = primary();
        QCOMPARE(button->caption(), QStringLiteral("处理中…"));
        QVERIFY(!button->isEnabled());
        // Assistive technology keeps hearing what the button does, even while the drawn caption
        // speaks of progress.
        QCOMPARE(accessibleText(button, QAccessible::Name), QStringLiteral("登录"));
        saveScreenshot(view, QStringLiteral("busy.png"));
        // The look stays the design's: the gradient, not a grey disabled button.
        const QImage image = view->grab().toImage();
        // Samples the button 6 px from its left edge and halfway down its 48 px, close to where
        // the gradient starts. The tolerance of 4 per channel allows for the small way the colour
        // has already moved there.
        const QColor left = image.pixel(button->mapTo(view, QPoint(6, 24)));
        const QColor start = Theme::authPrimaryStart();
        QVERIFY(qAbs(left.red() - start.red()) <= 4 && qAbs(left.green() - start.green()) <= 4
                && qAbs(left.blue() - start.blue()) <= 4);

        // Neither a click nor Return sends a second request.
        click(button);
        QTest::keyClick(entry(QStringLiteral("密码")), Qt::Key_Return);
        // Gives a wrongly started second request time to reach the server before the connections
        // are counted again.
        QTest::qWait(100);
        QCOMPARE(slowCloud.connections(), 1);
        // The switches keep the form that sent the request; the link stays usable.
        go({QStringLiteral("注册"), QStringLiteral("验证码登录")});
        // Both tabs were pressed, yet neither the mode nor the method may change while the request
        // runs.
        QCOMPARE(view->mode(), AuthMode::login);
        QCOMPARE(view->loginMethod(), LoginMethod::password);
        QVERIFY(tab(QStringLiteral("密码登录"))->isSelected());
        go({QStringLiteral("忘记密码?")});
        // Busy belongs to the auth object and not to one form, so the recovery button shows
        // progress for a login request.
        QCOMPARE(primary()->caption(), QStringLiteral("处理中…"));
        go({QStringLiteral("返回登录")});

        // The cloud goes away: the failure shows in orange and the button returns.
        slowCloud.dropAll();
        // Dropping the connection ends the request as a failure, which must also release the busy
        // state.
        QTRY_VERIFY(!fixture->auth->isBusy());
        QCOMPARE(statusLine()->text(), QStringLiteral("云端连接失败，请检查网络后重试。"));
        QCOMPARE(statusLine()->palette().color(QPalette::WindowText), AuthStatusLine::orange());
        QCOMPARE(primary()->caption(), QStringLiteral("登录"));
        QVERIFY(primary()->isEnabled());
        // A failed login keeps the password so the user can try again without typing it anew.
        QCOMPARE(entry(QStringLiteral("密码"))->text(), accountPassword);
        saveScreenshot(view, QStringLiteral("error.png"));
    }

    // A primary button that goes busy under the keyboard focus hands it to
    // a control that shows, and a second Space there changes nothing.
    void busyButtonLeavesTheFocusOnScreen_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("typed");
        // The code is made up, because the silent server does not check it. It needs six digits
        // all the same, or the form's own check would answer and no request would start.
        const QStringList registration{"手机号", newPhone, "短信验证码", "123456", "密码", "secret1", "确认密码",
                                       "secret1"};
        const QStringList passwordLogin{"手机号", accountPhone, "密码", accountPassword};
        // Both forms are tried alone and in the window, since the window may put other widgets
        // into the focus chain around the screen.
        QTest::newRow("register, bare screen") << false << QStringList{"注册"} << registration;
        QTest::newRow("register, in the window") << true << QStringList{"注册"} << registration;
        QTest::newRow("password login, bare screen") << false << QStringList{"密码登录"} << passwordLogin;
        QTest::newRow("password login, in the window") << true << QStringList{"密码登录"} << passwordLogin;
    }
    void busyButtonLeavesTheFocusOnScreen()
    {
        QFETCH(bool, inWindow);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, typed);
        SilentServer slowCloud;
        QVERIFY(slowCloud.isListening());
        if (inWindow)
            openInWindow(slowCloud.url());
        else
            open(slowCloud.url());
        go(steps);
        for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
            type(typed.at(i), typed.at(i + 1));
        // Remembered now because the second Space below could land on a tab and switch the form.
        const AuthMode mode = view->mode();
        const LoginMethod method = view->loginMethod();

        // To the button with Tab, as a keyboard user gets there.
        entry(typed.at(typed.size() - 2))->setFocus(Qt::TabFocusReason);
        // The walk starts at the last typed field: registration has 8 entries, so index 6, "确认密码".
        // From there Tab passes the eye and, on the password form, the recovery link before it
        // reaches the button.
        while (QApplication::focusWidget() != primary())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(primary(), Qt::Key_Space);
        QTRY_VERIFY(fixture->auth->isBusy());

        // Qt moves the focus along the chain when the focused widget is disabled. The next checks
        // make sure that it did not land outside the screen or on something that cannot be seen.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(view->isAncestorOf(focused), focused->metaObject()->className());
        // isVisibleTo() is also true for a control scrolled out of sight; the visible region tells
        // whether any part of it really shows.
        QVERIFY(focused->isVisibleTo(view->window()) && !focused->visibleRegion().isEmpty());
        QVERIFY(!accessibleText(focused, QAccessible::Name).isEmpty());
        // Plays the user who presses Space twice: the second press goes to whatever control
        // received the focus.
        QTest::keyClick(focused, Qt::Key_Space);
        QCOMPARE(view->mode(), mode);
        QCOMPARE(view->loginMethod(), method);
        QTRY_COMPARE(slowCloud.connections(), 1);
        // The first connection is already there, so this pause is for a possible second one.
        QTest::qWait(50);
        QCOMPARE(slowCloud.connections(), 1);
        // Ends the hanging request before the test leaves, so the fixture is not taken down in the
        // middle of it.
        slowCloud.dropAll();
        QTRY_VERIFY(!fixture->auth->isBusy());
    }

    void statusColourFollowsSuccess_data()
    {
        // The success rows are those whose text contains "成功". A sent code and a sign-out are good
        // news too, but lack the word and show in orange.
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("success");
        QTest::newRow("signed in") << "登录成功" << true;
        QTest::newRow("registered") << "注册成功，请使用手机号登录。" << true;
        QTest::newRow("code sent") << "验证码已发送，请查收短信。" << false;
        QTest::newRow("signed out") << "已退出登录" << false;
        QTest::newRow("error") << "账号或密码错误。" << false;
        // The tags must appear as typed; a label that guessed its format would take them for bold
        // text.
        QTest::newRow("markup stays text") << "<b>成功</b>" << true;
    }
    void statusColourFollowsSuccess()
    {
        QFETCH(QString, message);
        QFETCH(bool, success);
        open();
        // Taken while there is no message, as the place to which the hint must return in the end.
        const int hintY = visible<AuthFooterHint>(view)->y();
        fixture->auth->setMessage(message);
        AuthStatusLine *line = statusLine();
        QVERIFY(line);
        QCOMPARE(line->text(), message);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->palette().color(QPalette::WindowText),
                 success ? Theme::authPrimaryStart() : AuthStatusLine::orange());
        QCOMPARE(accessibleText(line, QAccessible::Name), message);
        // The layout moves the hint on a later turn of the event loop, so the new position is
        // waited for.
        QTRY_VERIFY(visible<AuthFooterHint>(view)->y() > hintY); // it takes its place
        fixture->auth->setMessage(QString());
        QVERIFY(!statusLine());
        QTRY_COMPARE(visible<AuthFooterHint>(view)->y(), hintY);
    }

    void longMessageWraps()
    {
        open();
        fixture->auth->setMessage(QStringLiteral("当前云端找回密码还需要接入邮件验证码服务，暂未开放直接重置。").repeated(2));
        // The doubled notice is too long for one line, so the status line must grow in height; the
        // next check makes sure it does not grow in width instead.
        QTRY_VERIFY(statusLine()->height() > AuthStatusLine::topSpacing + 2 * 14);
        QCOMPARE(statusLine()->width(), 360);
    }

    // --- the registration reaction

    void registrationSwitchesToSmsLogin_data()
    {
        // True when the user has already left for the recovery form by the time the registration
        // succeeds.
        QTest::addColumn<bool>("recoveryMeanwhile");
        QTest::newRow("register form") << false;
        QTest::newRow("recovery form opened meanwhile") << true;
    }
    void registrationSwitchesToSmsLogin()
    {
        QFETCH(bool, recoveryMeanwhile);
        open();
        go({QStringLiteral("注册")});
        // Typed with blanks on purpose: afterwards the screen must hold the plain number that was
        // registered.
        type(QStringLiteral("手机号"), QStringLiteral("139 0013 9000"));
        type(QStringLiteral("邮箱（可选）"), QStringLiteral("new@example.com"));
        requestAndTypeCode(QStringLiteral("短信验证码"), newPhone);
        type(QStringLiteral("密码"), QStringLiteral("secret1"));
        type(QStringLiteral("确认密码"), QStringLiteral("secret1"));
        click(primary());
        // No wait may come before these steps. Once auth is busy the tabs keep the form that sent
        // the request, and go() could no longer reach recovery.
        if (recoveryMeanwhile) {
            // The request starts on the next turn of the event loop: still time to move.
            go({QStringLiteral("登录"), QStringLiteral("密码登录"), QStringLiteral("忘记密码?")});
            type(QStringLiteral("新密码"), QStringLiteral("kept"));
        }
        QTRY_COMPARE(fixture->auth->message(), QStringLiteral("注册成功，请使用手机号登录。"));
        // The screen takes the completed phone out of auth when it reacts, so the same
        // registration is not handled twice.
        QVERIFY(!fixture->auth->registrationCompletedPhone());
        // The reaction changes the login side even while recovery covers it: mode and method are
        // already set for the moment the user goes back.
        QCOMPARE(view->mode(), AuthMode::login);
        QCOMPARE(view->loginMethod(), LoginMethod::smsCode);
        QCOMPARE(view->phone(), newPhone);
        QCOMPARE(view->email(), QString());
        QCOMPARE(view->smsCode(), QString());
        QCOMPARE(view->password(), QString());
        QCOMPARE(view->confirmation(), QString());
        // The reaction must not pull the user out of the recovery form.
        QCOMPARE(view->showingRecovery(), recoveryMeanwhile);
        if (recoveryMeanwhile) {
            QCOMPARE(entry(QStringLiteral("新密码"))->text(), QStringLiteral("kept"));
            go({QStringLiteral("返回登录")});
        }
        QCOMPARE(fieldCaptions(view), (QStringList{"手机号", "验证码"}));
        QCOMPARE(entry(QStringLiteral("手机号"))->text(), newPhone);
        QCOMPARE(entry(QStringLiteral("验证码"))->text(), QString());
        // Goes back to the registration form to see that its fields were emptied too, and not just
        // the values behind them.
        go({QStringLiteral("注册")});
        for (const QString &caption : {QStringLiteral("邮箱（可选）"), QStringLiteral("短信验证码"),
                                       QStringLiteral("密码"), QStringLiteral("确认密码")})
            QCOMPARE(entry(caption)->text(), QString());
    }

    void registrationFinishedBeforeTheScreenStartsNothing()
    {
        // There is no screen yet: auth is driven directly, so the registration finishes with
        // nobody to react to it.
        fixture->startAuth();
        fixture->auth->sendRegistrationCode(newPhone);
        QTRY_COMPARE(fixture->auth->message(), codeSent);
        fixture->auth->registerAccount(newPhone, QString(), *fixture->cloud->server->lastSmsCode(newPhone),
                                       QStringLiteral("secret1"), QStringLiteral("secret1"));
        // The phone stays set because no screen has taken it.
        QTRY_COMPARE(fixture->auth->registrationCompletedPhone(), std::optional<QString>(newPhone));
        // Emptied so that any message found at the end must come from the new screen.
        fixture->auth->setMessage(QString());

        // A local object, so it is gone before cleanup() destroys the fixture it uses.
        LoginView late(fixture->env());
        late.show();
        QVERIFY(QTest::qWaitForWindowExposed(&late));
        // Leaves time for a delayed reaction. The screen responds to a registration that finishes
        // while it exists, not to one it finds already finished.
        QTest::qWait(50);
        QCOMPARE(late.phone(), QString());
        QCOMPARE(fixture->auth->registrationCompletedPhone(), std::optional<QString>(newPhone));
        QCOMPARE(fixture->auth->message(), QString());
    }

    // --- Return

    void returnRunsTheVisibleForm_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("focus"); // the control with focus when Return is pressed
        QTest::addColumn<QString>("message");
        // The expected messages come from the forms' own checks, which makes them a sign of which
        // form ran: here the phone is valid and the code is missing.
        QTest::newRow("SMS login") << QStringList() << "验证码" << "请输入 6 位短信验证码。";
        QTest::newRow("password login") << QStringList{"密码登录"} << "手机号" << "请输入密码。";
        // The code is empty as well, but the password is the one reported, so it is checked first.
        QTest::newRow("register") << QStringList{"注册"} << "确认密码" << "密码至少需要 6 位。";
        QTest::newRow("recovery, not the login form")
            << QStringList{"密码登录", "忘记密码?"} << "手机号"
            << "当前云端找回密码还需要接入邮件验证码服务，暂未开放直接重置。";
        // Return on the eye submits the form as it does in a field.
        QTest::newRow("from a button") << QStringList{"密码登录"} << "显示密码" << "请输入密码。";
    }
    void returnRunsTheVisibleForm()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        open();
        // Typed before the steps, into the phone field that login and registration share. Recovery
        // has its own, which stays empty, yet its notice still appears.
        type(QStringLiteral("手机号"), accountPhone); // a valid number, so the form's own check answers
        go(steps);
        QWidget *target = entry(focus) ? static_cast<QWidget *>(entry(focus)) : control(focus);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        // A marker that no form produces, so an unchanged message cannot be mistaken for an
        // answer.
        fixture->auth->setMessage(QStringLiteral("-"));
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(fixture->auth->message(), message);
        QTest::qWait(50);
        // A form that fails its own check must not reach the service; the pause before gives a
        // stray request time to arrive.
        QVERIFY(fixture->cloud->requests(QStringLiteral("/v1/auth/login")).isEmpty());
    }

    // --- the eye

    void eyeShowsAndHidesKeepingText_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("passwordFlag"); // true: showPassword, false: showConfirmation
        QTest::newRow("login password") << QStringList{"密码登录"} << "密码" << true;
        QTest::newRow("register password") << QStringList{"注册"} << "密码" << true;
        QTest::newRow("register confirmation") << QStringList{"注册"} << "确认密码" << false;
        // Recovery has its own password texts but uses the same two show flags as the other forms.
        QTest::newRow("recovery new password") << QStringList{"密码登录", "忘记密码?"} << "新密码" << true;
        QTest::newRow("recovery confirmation") << QStringList{"密码登录", "忘记密码?"} << "确认新密码" << false;
    }
    void eyeShowsAndHidesKeepingText()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, field);
        QFETCH(bool, passwordFlag);
        open();
        go(steps);
        type(field, QStringLiteral("ab cd5f"));
        QLineEdit *edit = entry(field);
        // Position 3 is just after the blank in "ab cd5f", in the middle of the text, so a cursor
        // that jumps to the start or the end is noticed.
        edit->setCursorPosition(3);
        // Searched for inside the field's own container, because a form with two passwords has two
        // eyes with the same name.
        auto *eye = edit->parentWidget()->findChild<AuthEyeButton *>();
        QVERIFY(eye);
        QCOMPARE(accessibleText(eye, QAccessible::Name), QStringLiteral("显示密码"));

        click(eye);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->text(), QStringLiteral("ab cd5f"));
        QCOMPARE(edit->cursorPosition(), 3);
        // The name describes what the next press will do, so it changes with each click.
        QCOMPARE(accessibleText(eye, QAccessible::Name), QStringLiteral("隐藏密码"));
        QCOMPARE(view->showPassword(), passwordFlag);
        QCOMPARE(view->showConfirmation(), !passwordFlag);
        // Every field on the same flag follows; the others stay masked.
        for (QLineEdit *other : view->findChildren<QLineEdit *>()) {
            const QString name = other->accessibleName();
            // "确认密码" contains "密码" as well, so confirmation is decided first and excluded from the
            // password test.
            const bool confirmation = name.startsWith(QStringLiteral("确认"));
            const bool password = !confirmation && name.contains(QStringLiteral("密码"));
            // Shown are the fields that match the toggled flag. With passwordFlag true, a password
            // gives false != true and is readable, while a confirmation gives true != true and
            // stays masked. With passwordFlag false the two results swap. Fields of hidden forms
            // are held to the same rule.
            if (password || confirmation)
                QCOMPARE(other->echoMode(), confirmation != passwordFlag ? QLineEdit::Normal : QLineEdit::Password);
        }

        click(eye);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->text(), QStringLiteral("ab cd5f"));
        QCOMPARE(edit->cursorPosition(), 3);
        QVERIFY(!view->showPassword() && !view->showConfirmation());
    }

    // --- assistive technology and the keyboard

    // Through the window as the application shows it: every stop is a
    // control that shows, scrolled into view when the window is short.
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("height"); // of the window; 0: as the coordinator placed it
        QTest::addColumn<QStringList>("names");
        // The first "登录" is the tab and the last one the primary button; the names repeat but the
        // stops are different.
        QTest::newRow("SMS login") << QStringList() << 0
                                   << QStringList{"登录", "注册", "手机号", "验证码登录", "密码登录", "验证码",
                                                  "获取短信验证码", "登录"};
        QTest::newRow("password login") << QStringList{"密码登录"} << 0
                                        << QStringList{"登录", "注册", "手机号", "验证码登录", "密码登录", "密码",
                                                       "显示密码", "忘记密码?", "登录"};
        const QStringList registerNames{"登录", "注册", "手机号", "邮箱（可选）", "短信验证码", "获取短信验证码",
                                        "密码", "显示密码", "确认密码", "显示密码", "注册"};
        QTest::newRow("register") << QStringList{"注册"} << 0 << registerNames;
        // 670 is the smallest height that the window allows, so the long registration form has to
        // scroll to show its later stops.
        QTest::newRow("register, shortest window") << QStringList{"注册"} << 670 << registerNames;
        QTest::newRow("recovery") << QStringList{"密码登录", "忘记密码?"} << 0
                                  << QStringList{"手机号", "邮箱", "新密码", "显示密码", "确认新密码", "显示密码",
                                                 "重置密码", "返回登录"};
    }
    void tabReachesEveryControl()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, height);
        QFETCH(QStringList, names);
        openInWindow();
        QWidget *window = shell->window.get();
        if (height > 0) {
            window->resize(window->width(), height);
            // The window system may apply the new size later, so the test waits for it before it
            // relies on scrolling.
            QTRY_COMPARE(window->height(), height);
        }
        go(steps);
        // Start from the screen's first control and go round once.
        QWidget *first = nullptr;
        // The focus chain is a ring, so the walk ends when it returns to the screen itself. Hidden
        // or disabled widgets are not Tab stops, and one with a focus proxy hands the focus on, so
        // they are passed over.
        for (QWidget *w = view->nextInFocusChain(); w != view; w = w->nextInFocusChain()) {
            if (view->isAncestorOf(w) && w->isVisibleTo(view) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                && !w->focusProxy()) {
                first = w;
                break;
            }
        }
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QStringList seen;
        // Name and visibility are recorded before Tab is pressed, so stop 0 is the first control
        // itself.
        for (int i = 0; i < names.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            const QString name = accessibleText(focused, QAccessible::Name);
            seen.append(name);
            // A stop that is not scrolled into view has an empty visible region even though the
            // widget counts as visible.
            QVERIFY2(focused->isVisibleTo(window) && !focused->visibleRegion().isEmpty(),
                     qPrintable(QStringLiteral("stop %1 (%2) does not show").arg(i).arg(name)));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(seen, names);
        // After as many presses as there are names the focus must be back at the start. One extra
        // stop at the end would match the list but fail here.
        QCOMPARE(QApplication::focusWidget(), first); // round again
    }

    void accessibilityActionsDoWhatClicksDo_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("control");
        // A small code that done() below turns into a check; after "message " comes the expected
        // status text.
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab") << QStringList() << "注册" << "mode register";
        QTest::newRow("method tab") << QStringList() << "密码登录" << "method password";
        QTest::newRow("forgot link") << QStringList{"密码登录"} << "忘记密码?" << "recovery";
        QTest::newRow("back link") << QStringList{"密码登录", "忘记密码?"} << "返回登录" << "login";
        QTest::newRow("eye") << QStringList{"密码登录"} << "显示密码" << "password shown";
        QTest::newRow("send code") << QStringList() << "获取短信验证码" << "message 请输入有效的 11 位手机号。";
        QTest::newRow("primary") << QStringList() << "登录" << "message 请输入有效的 11 位手机号。";
    }
    void accessibilityActionsDoWhatClicksDo()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        open();
        go(steps);
        // Replaces the empty message so that the two message rows see a real change.
        fixture->auth->setMessage(QStringLiteral("-"));
        // The local variable hides the helper of the same name, hence this->. "登录" is singled out
        // because the login tab bears that name too.
        QWidget *target = control == QStringLiteral("登录") ? static_cast<QWidget *>(primary())
                                                            : static_cast<QWidget *>(this->control(control));
        QVERIFY(target);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
        QVERIFY(iface && iface->actionInterface());
        // The accessible name has to be the one under which the control was found.
        QCOMPARE(iface->text(QAccessible::Name), control);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        // A button's press may click a moment later, as a key press would.
        auto done = [&] {
            if (expected == QStringLiteral("mode register"))
                return view->mode() == AuthMode::registerAccount;
            if (expected == QStringLiteral("method password"))
                return view->loginMethod() == LoginMethod::password;
            if (expected == QStringLiteral("recovery"))
                return view->showingRecovery();
            // The return of the "注册" tab shows that the switcher is back, not just that the
            // recovery flag was cleared.
            if (expected == QStringLiteral("login"))
                return !view->showingRecovery() && tab(QStringLiteral("注册"));
            if (expected == QStringLiteral("password shown"))
                return view->showPassword() && entry(QStringLiteral("密码"))->echoMode() == QLineEdit::Normal;
            // "message " is eight characters long, so mid(8) leaves the text itself.
            return fixture->auth->message() == expected.mid(8);
        };
        QTRY_VERIFY(done());
    }

    void tabsTellWhichIsSelected()
    {
        open();
        // The switcher and the method tabs are two separate groups, so two of the four tabs are
        // selected on a fresh screen.
        for (const auto &[caption, value] : {std::pair{QStringLiteral("登录"), QStringLiteral("已选中")},
                                            std::pair{QStringLiteral("注册"), QStringLiteral("未选中")},
                                            std::pair{QStringLiteral("验证码登录"), QStringLiteral("已选中")},
                                            std::pair{QStringLiteral("密码登录"), QStringLiteral("未选中")}}) {
            QCOMPARE(accessibleText(tab(caption), QAccessible::Name), caption);
            // Selection is told through the accessible value, which leaves the name equal to the
            // caption.
            QCOMPARE(accessibleText(tab(caption), QAccessible::Value), value);
        }
        click(tab(QStringLiteral("注册")));
        QCOMPARE(accessibleText(tab(QStringLiteral("注册")), QAccessible::Value), QStringLiteral("已选中"));
        QCOMPARE(accessibleText(tab(QStringLiteral("登录")), QAccessible::Value), QStringLiteral("未选中"));
        // Clicking the selected tab changes nothing.
        click(tab(QStringLiteral("注册")));
        QCOMPARE(view->mode(), AuthMode::registerAccount);
    }

    // Every appearance asks; the coordinator grants the first request that
    // finds the window attached, whichever appearance makes it, and no later one.
    void sizingRequestedOnEveryAppearance_data()
    {
        QTest::addColumn<int>("attachedBefore"); // the appearance the window is attached before
        QTest::newRow("first appearance") << 1;
        QTest::newRow("second appearance") << 2;
        QTest::newRow("fourth appearance") << 4;
    }
    void sizingRequestedOnEveryAppearance()
    {
        QFETCH(int, attachedBefore);
        fixture->startAuth();
        QWidget window;
        // Smaller than the granted size both ways, so a grant cannot go unnoticed and a missing
        // one leaves exactly this size.
        window.resize(415, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window owns the screen and both are gone when the function ends, before cleanup()
        // takes the fixture away.
        auto *login = new LoginView(fixture->env(), &window);
        const int frameHeight = window.frameGeometry().height() - window.height();
        // The height is capped so that the window with its frame fits the screen: with 800
        // available and a frame of 30 the grant would be 770 instead of 876.
        const QSize granted(420, qMin(876, window.screen()->availableGeometry().height() - frameHeight));
        const QSize resized(500, 700);
        // Five rounds leave at least one appearance after the grant even in the row that attaches
        // before the fourth.
        for (int appearance = 1; appearance <= 5; ++appearance) {
            if (appearance == attachedBefore) {
                fixture->coordinator->attach(&window);
                QTest::qWait(20); // the attach's deferred width
            }
            login->show();
            // With attachedBefore 2, the first appearance asks in vain and leaves the coordinator
            // unconfigured; the second is granted and the state then stays set.
            QCOMPARE(fixture->coordinator->authWindowConfigured(), appearance >= attachedBefore);
            if (appearance == attachedBefore) {
                QCOMPARE(window.size(), granted);
                QCOMPARE(window.minimumSize(), QSize(420, 670));
                window.resize(resized); // the user's size from here on
            } else {
                // Before the grant the window keeps its first size; afterwards it keeps the 500 by
                // 700 set by the user, although the screen asks again.
                QCOMPARE(window.size(), appearance < attachedBefore ? QSize(415, 640) : resized);
            }
            // Hiding makes the show() of the next round a new appearance.
            login->hide();
        }
    }
};

// Supplies main() with a QApplication. The moc file is included below because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestLoginView)
#include "tst_loginview.moc"
