// The window as the X server shows it, mostly with no window manager: the
// page switch's cross-fade, the edge panel's rounded corners against the
// desktop, and a window that a window manager keeps larger than asked.
#include "AuthBackground.h"
#include "AuthPrimaryButton.h"
#include "CompactEdgePanel.h"
#include "LoginView.h"
#include "PrivateXServer.h"
#include "RootView.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "Theme.h"
#include "X11Screen.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QAbstractAnimation>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A colour no view of the window paints.
constexpr QRgb desktop = 0xff00ff;

bool same(QRgb a, const QColor &b)
{
    return (a & 0xffffff) == (b.rgb() & 0xffffff);
}

} // namespace

class TestRootViewX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> fixture;
    std::unique_ptr<QWidget> window;
    RootView *root = nullptr;
    QProcess windowManager;

    // The window as the application builds it: the root view inside a
    // top-level widget whose size only the coordinator sets.
    void build(bool storedToken)
    {
        fixture = std::make_unique<ShellFixture>(storedToken);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        root = new RootView(fixture->env());
        layout->addWidget(root);
        window->move(200, 40);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QRect onScreen() const
    {
        return window->geometry();
    }
    void waitForWindowMotion()
    {
        QTRY_VERIFY(!fixture->coordinator->isAnimating());
        QTest::qWait(100); // the last frame reaches the screen
    }

private Q_SLOTS:
    void initTestCase()
    {
        X11Screen::setDesktopColour(desktop);
    }
    void cleanup()
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(5000);
        }
        window.reset();
        fixture.reset();
    }

    // A window manager may keep the sign-in window larger than asked (a
    // kiosk one fills the screen): the sign-in background fills the whole
    // window, and the form keeps its width, centred.
    void windowKeptLargerIsPaintedThroughout()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager"));
        if (program.isEmpty())
            QSKIP("matchbox-window-manager is not installed");
        windowManager.start(program, {QStringLiteral("-use_titlebar"), QStringLiteral("yes")});
        QVERIFY(windowManager.waitForStarted());
        QTest::qWait(500);

        build(false);
        QTRY_COMPARE(root->state(), RootView::State::signedOut);
        QTRY_VERIFY(fixture->coordinator->authWindowConfigured());
        QTRY_VERIFY(window->windowHandle()->geometry().width() > 1000); // the window manager's size
        QTest::qWait(1000); // the sign-in placement has been asked for and refused
        QTRY_COMPARE(window->geometry(), window->windowHandle()->geometry());
        QTest::qWait(300);
        const QRect client = window->windowHandle()->geometry();
        const QImage screen = X11Screen::grab(client);
        saveScreenshot(screen, QStringLiteral("sign-in-kept-larger.png"));
        QVERIFY(!screen.isNull());
        const int w = client.width(), h = client.height();
        const QImage background = AuthBackground::render(client.size(), 1);
        for (const QPoint &p : {QPoint(w - 5, 5), QPoint(w - 5, h - 5), QPoint(5, h - 5), QPoint(w / 2, h - 5)}) {
            const QRgb shown = screen.pixel(p);
            const QRgb expected = background.pixel(p);
            QVERIFY2(qAbs(qRed(shown) - qRed(expected)) <= 2 && qAbs(qGreen(shown) - qGreen(expected)) <= 2
                         && qAbs(qBlue(shown) - qBlue(expected)) <= 2,
                     qPrintable(QStringLiteral("(%1, %2) is #%3")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(shown & 0xffffff, 6, 16, QLatin1Char('0'))));
        }
        auto *login = root->loginView();
        QCOMPARE(login->size(), root->size());
        auto *button = login->findChild<AuthPrimaryButton *>();
        QVERIFY(button);
        QCOMPARE(button->width(), LoginView::formWidth);
        QCOMPARE(button->mapTo(window.get(), QPoint()).x(), (w - LoginView::formWidth) / 2);
    }

    // Half-way through a section change both pages show on the screen, each
    // half faded: where the two pages differ, the screen shows neither of
    // them as it is.
    void pageSwitchCrossFades()
    {
        build(true);
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        QWidget *panel = root->page()->parentWidget();
        QTest::qWait(200);
        const QRect area(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        const QImage outgoing = X11Screen::grab(area);
        QPointer<QWidget> old = root->page();

        fixture->store->setSelectedSection(SidebarSection::team);
        QList<QAbstractAnimation *> fades = panel->findChildren<QAbstractAnimation *>();
        QVERIFY(!fades.isEmpty());
        for (QAbstractAnimation *fade : std::as_const(fades)) {
            fade->pause();
            fade->setCurrentTime(fade->duration() / 2);
        }
        QTest::qWait(200);
        const QImage halfway = X11Screen::grab(area);
        for (QAbstractAnimation *fade : std::as_const(fades))
            fade->setCurrentTime(fade->duration());
        QTRY_VERIFY(!old);
        QTest::qWait(200);
        const QImage arrived = X11Screen::grab(area);
        saveScreenshot(halfway, QStringLiteral("page-switch-halfway.png"));

        auto distance = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        };
        int differing = 0, likeOutgoing = 0, likeArrived = 0;
        for (int y = 0; y < outgoing.height(); ++y) {
            for (int x = 0; x < outgoing.width(); ++x) {
                const QRgb before = outgoing.pixel(x, y), after = arrived.pixel(x, y), mid = halfway.pixel(x, y);
                if (distance(before, after) < 90)
                    continue;
                ++differing;
                likeOutgoing += distance(mid, before) < 12;
                likeArrived += distance(mid, after) < 12;
            }
        }
        QVERIFY2(differing > 200, "the two pages look alike: no way to tell a cross-fade");
        QVERIFY2(likeOutgoing < differing / 20, qPrintable(QStringLiteral("%1 of %2 pixels still the outgoing page's").arg(likeOutgoing).arg(differing)));
        QVERIFY2(likeArrived < differing / 20, qPrintable(QStringLiteral("%1 of %2 pixels already the incoming page's").arg(likeArrived).arg(differing)));
    }

    // The collapsed window is the rounded panel: the desktop shows in its
    // corners.
    void edgePanelHasRoundedCorners()
    {
        build(true);
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        fixture->coordinator->toggleCollapse();
        waitForWindowMotion();
        const QRect panel = onScreen();
        QCOMPARE(panel.size(), QSize(CompactEdgePanel::panelWidth, CompactEdgePanel::panelHeight));
        const QImage screen = X11Screen::grab(panel);
        saveScreenshot(screen, QStringLiteral("edge-panel-on-desktop.png"));
        QVERIFY(!screen.isNull());
        const int r = int(CompactEdgePanel::cornerRadius);
        const int w = panel.width();
        const int h = panel.height();
        // Each corner's tip shows the desktop; the panel begins a radius in.
        for (const QPoint &corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
            QVERIFY2(same(screen.pixel(corner), QColor(desktop)), qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        for (const QPoint &edge : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2), QPoint(r, r)})
            QVERIFY2(same(screen.pixel(edge), Theme::navigationBackground()), qPrintable(QStringLiteral("edge %1,%2").arg(edge.x()).arg(edge.y())));

        // Restored: a plain rectangle again.
        fixture->coordinator->toggleCollapse();
        waitForWindowMotion();
        const QRect expanded = onScreen();
        const QImage restored = X11Screen::grab(expanded);
        QVERIFY(!same(restored.pixel(1, 1), QColor(desktop)));
        QVERIFY(!same(restored.pixel(expanded.width() - 2, expanded.height() - 2), QColor(desktop)));
    }
};

MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestRootViewX11, QApplication, "1280x1024x24")
#include "tst_rootview_x11.moc"
