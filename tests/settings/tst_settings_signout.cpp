// "退出登录" in the settings sheet against the local cloud service: the
// service hears the sign-out with the old token, the sheet closes and the
// window shows the sign-in screen; signing in again, the sheet starts on
// "保存" and shows the new account.
#include "AccountSettingsSection.h"
#include "AuthStore.h"
#include "ClipboardStore.h"
#include "CloudTestSupport.h"
#include "FakeClipboard.h"
#include "FakeDesktopOpener.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "QtHttpTransport.h"
#include "RootView.h"
#include "SettingsButton.h"
#include "SettingsPage.h"
#include "SettingsSectionButton.h"
#include "SidebarView.h"
#include "UpdateService.h"
#include "WindowCoordinator.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
const QString firstPhone = QStringLiteral("13800138000");
const QString secondPhone = QStringLiteral("13900139000");
const QString keychainService = QStringLiteral("test.mirelo.settings.auth");
} // namespace

// The cloud, transport and fakes are members, while the stores, services and window are locals of
// the test. Everything that holds a reference to them is therefore gone before they are.
class TestSettingsSignOut : public QObject
{
    Q_OBJECT

    LocalCloud cloud;
    QTemporaryDir dataDir;
    QtHttpTransport http;
    FakeKeychain keychain;
    FakeSettingsStore settings;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeDesktopOpener opener;

    // Clicks the settings button, then looks for the page inside the sheet that came up. Without a
    // sheet it returns null, so callers check the result. The page lives in the sheet: once the
    // sheet closes, a pointer from an earlier call is stale and this has to be called again.
    SettingsPage *openSheet(RootView &root)
    {
        QTest::mouseClick(root.sidebar()->settingsButton(), Qt::LeftButton);
        QDialog *sheet = root.settingsSheet();
        return sheet ? sheet->findChild<SettingsPage *>() : nullptr;
    }

private Q_SLOTS:
    void signOutAndBackIn()
    {
        QVERIFY(cloud.server->port() != 0);
        QVERIFY(cloud.server->addAccount(firstPhone, QStringLiteral("secret1"), QStringLiteral("me@example.com")));
        QVERIFY(cloud.server->addAccount(secondPhone, QStringLiteral("secret2")));
        const QString token = *cloud.server->issueToken(firstPhone);
        // Stored under the same service and account name that AuthStore looks up, so the window
        // can reach the expanded state without a login call. It has to be there before the window
        // starts.
        keychain.items.insert({keychainService, AuthStore::keychainAccount()}, token.toUtf8());

        // Locals are destroyed in reverse order: the window goes first, then the services and
        // stores it points to.
        AuthStore auth(http, keychain, cloud.url(), keychainService);
        ClipboardStore store(auth, clipboard, workspace, settings, dataDir.path());
        WindowCoordinator coordinator(settings);
        UpdateService updates(http, opener, QString(), QStringLiteral("1.0"));
        AppEnvironment env;
        env.authStore = &auth;
        env.store = &store;
        env.windowCoordinator = &coordinator;
        env.updateService = &updates;
        env.settings = &settings;
        env.clipboard = &clipboard;
        env.workspace = &workspace;
        env.desktopOpener = &opener;
        RootView root(env);
        root.resize(415, 700);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The restore is a real HTTP round trip, hence a limit well above the five seconds QTRY
        // uses by default.
        QTRY_COMPARE_WITH_TIMEOUT(root.state(), RootView::State::expanded, 20000);

        SettingsPage *page = openSheet(root);
        QVERIFY(page);
        QTest::mouseClick(page->sectionButton(SettingsSection::account), Qt::LeftButton);
        auto *account = qobject_cast<AccountSettingsSection *>(page->sectionContent(SettingsSection::account));
        QVERIFY(account);
        QCOMPARE(account->phoneLabel()->text(), firstPhone);
        QVERIFY(account->emailLabel()->isVisible());
        QCOMPARE(account->emailLabel()->text(), QStringLiteral("me@example.com"));

        // Emptied so that the count of one logout below covers only what the click sends.
        cloud.server->clearReceivedRequests();
        // Turns null when the dialog is destroyed, so the wait below is for its deletion, not just
        // for hiding it. From then on page and account dangle until they are assigned again.
        QPointer<QDialog> sheet(root.settingsSheet());
        QTest::mouseClick(account->signOutButton(), Qt::LeftButton);
        // Signed out at once, and the sheet closes in the same action.
        QVERIFY(!auth.isLoggedIn());
        QCOMPARE(auth.message(), QStringLiteral("已退出登录"));
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE(root.state(), RootView::State::signedOut);
        QVERIFY(!keychain.items.contains({keychainService, AuthStore::keychainAccount()}));
        // The local sign-out does not wait for the service, so the request is polled for. The call
        // to first() below relies on this check having found one.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.requests(QStringLiteral("/v1/auth/logout")).size(), 1, 20000);
        const auto logout = cloud.requests(QStringLiteral("/v1/auth/logout")).first();
        QCOMPARE(logout.method, QByteArray("POST"));
        QCOMPARE(logout.header("Authorization"), "Bearer " + token.toUtf8());
        // The service no longer takes the old token.
        std::optional<AuthResult> me;
        // The old token is passed explicitly, as the store has no session left. The optional stays
        // empty until an answer arrives, which tells "no answer yet" from any status.
        auth.request(QStringLiteral("/v1/auth/me"), "GET", std::nullopt, token)->then(&root, [&](const AuthResult &r) {
            me = r;
        });
        QTRY_VERIFY_WITH_TIMEOUT(me.has_value(), 20000);
        QCOMPARE(me->status, 401);

        // Another account signs in: a fresh sheet on "保存", its phone under "账号".
        auth.login(secondPhone, QStringLiteral("secret2"));
        QTRY_COMPARE_WITH_TIMEOUT(root.state(), RootView::State::expanded, 20000);
        page = openSheet(root);
        QVERIFY(page);
        // The first sheet was left on the account section; the new one must not carry that choice
        // over.
        QCOMPARE(page->selectedSection(), SettingsSection::save);
        QTest::mouseClick(page->sectionButton(SettingsSection::account), Qt::LeftButton);
        account = qobject_cast<AccountSettingsSection *>(page->sectionContent(SettingsSection::account));
        QCOMPARE(account->phoneLabel()->text(), secondPhone);
        // The second account was registered without an email address, so its label stays hidden.
        QVERIFY(!account->emailLabel()->isVisible());
    }
};

QTEST_MAIN(TestSettingsSignOut)
#include "tst_settings_signout.moc"
