// The sign-in screen inside the window: signing in through it reaches the
// main interface, and a sign-out brings a fresh screen with nothing typed
// left and the service's "已退出登录" under the form.
#include "ClipboardStore.h"
#include "FakeClipboard.h"
#include "FakeWorkspace.h"
#include "RootView.h"
#include "SignInFixture.h"

#include <QTemporaryDir>

using namespace SignIn;

class TestLoginViewSignOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signOutShowsAFreshScreen()
    {
        Fixture fixture;
        fixture.startAuth();
        QTemporaryDir data;
        FakeClipboard clipboard;
        FakeWorkspace workspace;
        ClipboardStore store(*fixture.auth, clipboard, workspace, fixture.settings, data.path());
        AppEnvironment env = fixture.env();
        env.store = &store;
        env.clipboard = &clipboard;
        env.workspace = &workspace;
        RootView root(env);
        root.resize(420, 876);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_COMPARE(root.state(), RootView::State::signedOut);

        QPointer<QWidget> first = root.loginView();
        QVERIFY(first);
        click(visible<AuthTabButton>(first, QStringLiteral("密码登录")));
        QLineEdit *phone = visible<QLineEdit>(first, QStringLiteral("手机号"));
        QLineEdit *password = visible<QLineEdit>(first, QStringLiteral("密码"));
        QVERIFY(phone && password);
        QTest::keyClicks(phone, accountPhone);
        QTest::keyClicks(password, accountPassword);
        click(visible<AuthPrimaryButton>(first));
        QTRY_COMPARE(root.state(), RootView::State::expanded);
        QTRY_VERIFY(!first);

        fixture.auth->logout();
        QTRY_COMPARE(root.state(), RootView::State::signedOut);
        auto *fresh = qobject_cast<LoginView *>(root.loginView());
        QVERIFY(fresh);
        QCOMPARE(fresh->mode(), AuthMode::login);
        QCOMPARE(fresh->loginMethod(), LoginMethod::smsCode);
        QVERIFY(!fresh->showingRecovery() && !fresh->showPassword());
        for (QLineEdit *edit : fresh->findChildren<QLineEdit *>())
            QCOMPARE(edit->text(), QString());
        auto *status = visible<AuthStatusLine>(fresh);
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("已退出登录"));
        QCOMPARE(status->palette().color(QPalette::WindowText), AuthStatusLine::orange());
    }
};

QTEST_MAIN(TestLoginViewSignOut)
#include "tst_loginview_signout.moc"
