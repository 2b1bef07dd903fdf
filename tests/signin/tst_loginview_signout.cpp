// The sign-in screen inside the window: signing in through it reaches the
// main interface, and a sign-out brings a fresh screen with nothing typed
// left and the service's "已退出登录" under the form, in a window that keeps
// its size and can grow.
#include "AuthFooterHint.h"
#include "ClipboardStore.h"
#include "FakeClipboard.h"
#include "FakeWorkspace.h"
#include "RootView.h"
#include "SignInFixture.h"

#include <QScrollArea>
#include <QScrollBar>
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

    // A sign-out from the main window at its smallest: the sign-in screen
    // keeps that size (the window was sized for it once already), what does
    // not fit can be scrolled to, and the window can grow.
    void signOutFromASmallWindow()
    {
        Fixture fixture;
        fixture.settings.setValue(QStringLiteral("reduceMotion"), true);
        fixture.startAuth();
        ShellWindow shell(fixture);
        QVERIFY(shell.show());
        QWidget *window = shell.window.get();
        QTRY_VERIFY(fixture.coordinator->authWindowConfigured());
        const QSize smallest(420, 670);
        QCOMPARE(window->minimumSize(), smallest);
        fixture.auth->login(accountPhone, accountPassword);
        QTRY_COMPARE(shell.root->state(), RootView::State::expanded);
        window->resize(smallest);
        QTRY_COMPARE(window->size(), smallest);

        fixture.auth->logout();
        QTRY_COMPARE(shell.root->state(), RootView::State::signedOut);
        auto *login = qobject_cast<LoginView *>(shell.root->loginView());
        QVERIFY(login);
        QCOMPARE(window->size(), smallest);
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        click(visible<AuthTabButton>(login, QStringLiteral("注册")));
        auto *button = visible<AuthPrimaryButton>(login);
        QVERIFY(button);
        QCOMPARE(button->title(), QStringLiteral("注册"));
        QTRY_VERIFY2(button->visibleRegion().isEmpty(), "the register button fits: nothing to scroll to");

        // The scroll bar shows there is more, and takes the rest into view.
        auto *scroll = login->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
        QWidget *hint = visible<AuthFooterHint>(login);
        QCOMPARE(hint->visibleRegion().boundingRect(), hint->rect());
        // The form stays whole beside the bar.
        const QRect form(button->mapTo(window, QPoint()), button->size());
        QVERIFY(form.left() > 0 && form.right() < bar->mapTo(window, QPoint()).x());
        saveScreenshot(window, QStringLiteral("sign-in-small-scrolled.png"));

        // Grown: all of it shows, the form centred, nothing to scroll.
        window->resize(900, 1000);
        QTRY_COMPARE(window->size(), QSize(900, 1000));
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
        QCOMPARE(button->mapTo(window, QPoint()).x(), (900 - LoginView::formWidth) / 2);
        saveScreenshot(window, QStringLiteral("sign-in-grown.png"));
    }
};

QTEST_MAIN(TestLoginViewSignOut)
#include "tst_loginview_signout.moc"
