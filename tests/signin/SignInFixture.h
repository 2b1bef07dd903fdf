#pragma once

// The sign-in screen's tests: the real account service against the local
// cloud service (in this process, over real HTTP) and the real keychain,
// and helpers that find the screen's controls the way a user sees them.
#include "AppEnvironment.h"
#include "AuthPrimaryButton.h"
#include "AuthStatusLine.h"
#include "AuthStore.h"
#include "AuthTabButton.h"
#include "ClipboardStore.h"
#include "CloudTestSupport.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "LoginView.h"
#include "QtHttpTransport.h"
#include "RootView.h"
#include "Screenshot.h"
#include "SecretServiceKeychain.h"
#include "WindowCoordinator.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace SignIn {

inline const QString accountPhone = QStringLiteral("13800138000");
inline const QString newPhone = QStringLiteral("13900139000");
// Blanks at both ends: the screen must hand them over untouched.
inline const QString accountPassword = QStringLiteral(" secret 1 ");
inline const QString codeSent = QStringLiteral("验证码已发送，请查收短信。");

// Accepts connections and never answers: a cloud that takes its time.
// Dropping the connections ends the requests as failed.
class SilentServer : public QTcpServer
{
public:
    SilentServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                m_sockets.append(socket);
                if (m_dropping)
                    socket->abort();
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    int connections() const { return int(m_sockets.size()); }
    // The client retries once on a dropped connection: drop that one too.
    void dropAll()
    {
        m_dropping = true;
        for (QTcpSocket *socket : std::as_const(m_sockets))
            socket->abort();
    }

private:
    QList<QTcpSocket *> m_sockets;
    bool m_dropping = false;
};

// The visible control of type T that assistive technology names `name`.
template<class T>
T *visible(QWidget *root, const QString &name)
{
    const auto widgets = root->findChildren<T *>();
    for (T *widget : widgets) {
        if (widget->isVisibleTo(root) && widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

template<class T>
T *visible(QWidget *root)
{
    const auto widgets = root->findChildren<T *>();
    for (T *widget : widgets) {
        if (widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

inline void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

struct Fixture
{
    std::unique_ptr<LocalCloud> cloud = std::make_unique<LocalCloud>();
    QtHttpTransport http;
    SecretServiceKeychain keychain;
    QString service = testKeychainService("signin");
    FakeSettingsStore settings;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<WindowCoordinator> coordinator;

    Fixture()
    {
        // Switches happen at once unless a test asks for motion.
        settings.setValue(QStringLiteral("reduceMotion"), true);
        cloud->server->addAccount(accountPhone, accountPassword);
    }
    ~Fixture() { keychain.remove(service, AuthStore::keychainAccount()); }

    // The account service, its session restore over (there is no stored token).
    void startAuth(const QUrl &url = {})
    {
        auth = std::make_unique<AuthStore>(http, keychain, url.isEmpty() ? cloud->url() : url, service);
        coordinator = std::make_unique<WindowCoordinator>(settings);
        QTRY_VERIFY(!auth->isRestoring());
    }
    AppEnvironment env()
    {
        AppEnvironment e;
        e.authStore = auth.get();
        e.windowCoordinator = coordinator.get();
        e.settings = &settings;
        return e;
    }
};

// The screen as the application shows it: the root view in a top-level
// window whose size only the window coordinator sets, over the fixture's
// account service.
struct ShellWindow
{
    QTemporaryDir data;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QWidget> window;
    RootView *root = nullptr;

    explicit ShellWindow(Fixture &fixture)
    {
        store = std::make_unique<ClipboardStore>(*fixture.auth, clipboard, workspace, fixture.settings, data.path());
        AppEnvironment env = fixture.env();
        env.store = store.get();
        env.clipboard = &clipboard;
        env.workspace = &workspace;
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        root = new RootView(env);
        layout->addWidget(root);
    }
    ~ShellWindow()
    {
        window.reset(); // the views go before the stores they observe
    }
    // The sign-in screen once the window shows it.
    LoginView *show()
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        if (!QTest::qWaitFor([this] { return root->state() == RootView::State::signedOut; }))
            return nullptr;
        return qobject_cast<LoginView *>(root->loginView());
    }
};

} // namespace SignIn
