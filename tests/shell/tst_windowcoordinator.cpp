// The window coordinator on a real X server (no window manager, so the
// frame is the client area and geometry is exactly what we set).
#include "FakeSettingsStore.h"
#include "PrivateXServer.h"
#include "Theme.h"
#include "WindowCoordinator.h"
#include "X11Screen.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>
#include <xcb/xcb.h>

namespace {
// Works in doubled coordinates so that half pixels stay visible. A width of 415 at x 300 gives 2 *
// 300 + 415 = 1015, while an even width such as 420 gives an even result wherever it stands, so
// those two can come no closer than 1.
QPoint centreTimesTwo(const QRect &r)
{
    // Exact centre, doubled to stay in integers (QRect::center is off by one).
    return QPoint(2 * r.x() + r.width(), 2 * r.y() + r.height());
}

// The X window a window manager keeps `window` above (WM_TRANSIENT_FOR), or 0.
WId transientFor(WId window)
{
    // This interface exists only on Qt's xcb platform, so the helper relies on the test running
    // against an X server. Asking on Qt's own connection keeps the query in order behind the
    // requests Qt has already made there.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    // The last two arguments are an offset of 0 and a length of 1, counted in 32-bit units: just
    // enough for one window id. The 0 after the connection leaves the property in place.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, xcb_window_t(window), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    WId parent = 0;
    // A window without the property still gets a reply, with a value of length 0. Checking for
    // exactly 4 bytes keeps `parent` at 0 then, and also when the request failed and there is no
    // reply.
    if (reply && xcb_get_property_value_length(reply) == 4)
        parent = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
    // The caller owns an xcb reply, which comes from malloc; free accepts the null of a failed
    // request.
    free(reply);
    return parent;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so no row
// sees another's settings, window or collapse state. The slots ending in _data supply the rows for
// the function of the same name. State the coordinator sets at once is checked with QCOMPARE; what
// arrives later through events or animation is polled with the QTRY macros.
class TestWindowCoordinator : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSettingsStore> settings;
    // Reads the store again after construction, as the tests that change a setting later rely on,
    // so the store has to outlive it. Members are destroyed in reverse order, which gives the same
    // sequence as cleanup().
    std::unique_ptr<WindowCoordinator> coordinator;
    std::unique_ptr<QWidget> window;

    // The fixture keeps ownership and callers get a plain pointer, valid until cleanup() or the
    // next showWindow(). Null means the window was not exposed in time.
    QWidget *showWindow(const QRect &geometry)
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(geometry);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window.get();
    }
    // Attaching may change the size, so tests that need the starting frame read geometry() from
    // the returned window instead of reusing the rectangle they passed in. The default 500x700 is
    // above the 415x620 minimum.
    QWidget *attachedWindow(const QRect &geometry = QRect(300, 200, 500, 700))
    {
        QWidget *w = showWindow(geometry);
        coordinator->attach(w);
        // Let the deferred width fix run.
        QTest::qWait(20);
        return w;
    }
    QRect availableArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

private Q_SLOTS:
    void init()
    {
        settings = std::make_unique<FakeSettingsStore>();
        coordinator = std::make_unique<WindowCoordinator>(*settings);
    }
    // The window goes first, while the coordinator attached to it still exists, and the store goes
    // last because the coordinator reads from it.
    void cleanup()
    {
        window.reset();
        coordinator.reset();
        settings.reset();
    }

    // The heights lie on either side of the 620 minimum: 300 is raised to it, 700 is left alone.
    void attachShapesTheWindow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedHeight");
        QTest::newRow("short window grows to 620") << 300 << 620;
        QTest::newRow("tall window keeps its height") << 700 << 700;
    }
    void attachShapesTheWindow()
    {
        QFETCH(int, height);
        QFETCH(int, expectedHeight);
        QWidget *w = showWindow(QRect(100, 100, 600, height));
        QVERIFY(w);
        coordinator->attach(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Mirelo"));
        QCOMPARE(w->minimumSize(), QSize(415, 620));
        // The width is applied after attach() has returned, so the size is polled, while the title
        // and the minimum above are already in place. The 600 asked for gives way to the theme's
        // width.
        QTRY_COMPARE(w->size(), QSize(Theme::expandedWindowWidth(), expectedHeight));
        QCOMPARE(w->pos(), QPoint(100, 100));
        QVERIFY(!coordinator->isCollapsed());
        QVERIFY(!coordinator->savedFrame());
    }

    // Title and minimum are set to values attach() would not choose. A second run of the setup
    // would bring back "Mirelo" and 415x620 and so show up here.
    void secondAttachOfTheSameWindowChangesNothing()
    {
        QWidget *w = attachedWindow();
        w->setWindowTitle(QStringLiteral("renamed"));
        w->setMinimumSize(100, 100);
        coordinator->attach(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("renamed"));
        QCOMPARE(w->minimumSize(), QSize(100, 100));
    }

    // A setting may come back as text, so the text "true" counts as true. Other text such as "yes"
    // falls back to false, like a missing value.
    void alwaysOnTopAtAttach_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("text, not a Boolean") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("true as written by another process") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }
    void alwaysOnTopAtAttach()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, onTop);
        // The row "missing" leaves the key out of the store altogether. The value must be there
        // before the attach, which is when it is read.
        if (stored.isValid())
            settings->setValue(QStringLiteral("alwaysOnTop"), stored);
        QWidget *w = attachedWindow();
        QCOMPARE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        QVERIFY(w->isVisible());
        // Attaching reads the setting; it never writes it.
        QCOMPARE(settings->value(QStringLiteral("alwaysOnTop")), stored);
    }

    void setAlwaysOnTopSetsAndClearsTheFlag()
    {
        QWidget *w = attachedWindow();
        const QRect before = w->geometry();

        coordinator->setAlwaysOnTop(true);
        QCOMPARE(settings->value(QStringLiteral("alwaysOnTop")), QVariant(true));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The flag change hid the window: it is back, where it was.
        QVERIFY(w->isVisible());
        // The window is mapped again by the flag change and its geometry settles through X events,
        // so it is polled, not compared once.
        QTRY_COMPARE(w->geometry(), before);

        coordinator->setAlwaysOnTop(false);
        QCOMPARE(settings->value(QStringLiteral("alwaysOnTop")), QVariant(false));
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w->isVisible());
        QTRY_COMPARE(w->geometry(), before);
    }

    // Some flag changes give the main window a new X window: an open sheet must
    // follow it, or a window manager leaves it behind a blocked window.
    void flagChangesKeepAnOpenSheetOnTheWindow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("always on top") << "onTop";
        QTest::newRow("always on top off") << "onTopOff";
        QTest::newRow("collapse") << "collapse";
        QTest::newRow("restore") << "restore";
    }
    void flagChangesKeepAnOpenSheetOnTheWindow()
    {
        QFETCH(QString, change);
        // Stored before the attach so that the window starts on top; otherwise turning the setting
        // off would change no flag and test nothing.
        if (change == QLatin1String("onTopOff"))
            settings->setValue(QStringLiteral("alwaysOnTop"), true);
        QWidget *w = attachedWindow();
        // The collapse has to be complete here, so that the toggle further down is a plain restore
        // and not a reversal half-way.
        if (change == QLatin1String("restore")) {
            coordinator->toggleCollapse();
            QTRY_VERIFY(!coordinator->isAnimating());
        }
        // A child of the main window, so it is deleted with it in cleanup(). It is also hidden and
        // shown along with it, which is why its visibility is polled after the change.
        auto *sheet = new QDialog(w);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->resize(300, 200);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // QWidget::winId() keeps an X window that a flag change replaced:
        // ask the window handle.
        QCOMPARE(transientFor(sheet->windowHandle()->winId()), w->windowHandle()->winId());

        if (change == QLatin1String("onTop"))
            coordinator->setAlwaysOnTop(true);
        else if (change == QLatin1String("onTopOff"))
            coordinator->setAlwaysOnTop(false);
        else
            coordinator->toggleCollapse();
        QVERIFY(w->isVisible());
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE(transientFor(sheet->windowHandle()->winId()), w->windowHandle()->winId());
        // Above the window it blocks, where clicks reach it.
        using namespace X11Screen;
        // Polled because the X server restacks the windows some time after the calls return.
        QTRY_VERIFY(stackingPosition(windowOf(sheet->windowHandle())) > stackingPosition(windowOf(w->windowHandle())));
        // A negative position for the main window would satisfy the comparison above by itself, so
        // this makes sure the window really has a place in the stack.
        QVERIFY(stackingPosition(windowOf(w->windowHandle())) >= 0);
        // Still the sheet of that window: it blocks it.
        QCOMPARE(QGuiApplication::modalWindow(), sheet->windowHandle());
        QVERIFY(sheet->windowHandle()->transientParent() == w->windowHandle());
        // Lets a collapse or restore run to its end before cleanup() destroys the window.
        QTRY_VERIFY(!coordinator->isAnimating());
    }

    // Changing the window's flags unmaps and maps it again, which leaves the
    // keyboard with nobody when no window manager hands it back: the window
    // that had it keeps it, so its shortcuts still work.
    void flagChangesKeepTheKeyboard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("collapse") << "collapse";
        QTest::newRow("restore") << "restore";
        QTest::newRow("always on top") << "onTop";
    }
    void flagChangesKeepTheKeyboard()
    {
        QFETCH(QString, change);
        QWidget *w = attachedWindow();
        auto *copyAnswer = new QAction(w);
        copyAnswer->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
        // With application context the shortcut does not depend on which widget has the focus, but
        // the application must still have the keyboard. That makes it a probe for lost focus.
        copyAnswer->setShortcutContext(Qt::ApplicationShortcut);
        w->addAction(copyAnswer);
        QSignalSpy triggered(copyAnswer, &QAction::triggered);
        if (change == QLatin1String("restore")) {
            coordinator->toggleCollapse();
            QTRY_VERIFY(!coordinator->isAnimating());
        }
        w->activateWindow();
        // The X server's view and Qt's own can differ for a while, so both are awaited. Having the
        // focus here first is what makes the same checks after the change meaningful.
        QTRY_COMPARE(X11Screen::inputFocus(), X11Screen::windowOf(w->windowHandle()));
        QTRY_VERIFY(w->isActiveWindow());

        if (change == QLatin1String("onTop"))
            coordinator->setAlwaysOnTop(true);
        else
            coordinator->toggleCollapse();
        QTRY_VERIFY(!coordinator->isAnimating());
        QTRY_COMPARE(X11Screen::inputFocus(), X11Screen::windowOf(w->windowHandle()));
        QTRY_VERIFY(w->isActiveWindow());

        // The key press a person makes, through the X server.
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
        // Also fails when xdotool cannot be started. Waiting here does not run the application's
        // event loop, so the key press is handled in the polling below.
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
        QTRY_COMPARE(triggered.count(), 1);
    }

    void setAlwaysOnTopWithoutWindowOnlyWrites()
    {
        coordinator->setAlwaysOnTop(true);
        QCOMPARE(settings->value(QStringLiteral("alwaysOnTop")), QVariant(true));
        // The level follows at the next attach.
        QWidget *w = attachedWindow();
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void collapseAndRestore()
    {
        QWidget *w = attachedWindow();
        // Taken after the attach has set the width; this is the frame the restore must bring back.
        const QRect expanded = w->geometry();
        QSignalSpy collapsedChanges(coordinator.get(), &WindowCoordinator::isCollapsedChanged);

        coordinator->toggleCollapse();
        // The state, its signal and the saved frame change as soon as the toggle is called; the
        // geometry gets there only when the animation ends.
        QVERIFY(coordinator->isCollapsed());
        QCOMPARE(collapsedChanges.count(), 1);
        QCOMPARE(coordinator->savedFrame(), std::optional<QRect>(expanded));
        QTRY_VERIFY(!coordinator->isAnimating());
        const QRect area = availableArea();
        // Worked out by hand to pin the numbers: flush with the right edge and centred vertically.
        // For an area of 1280x1024 at the origin that is x = 1280 - 84 = 1196 and y = (1024 - 368)
        // / 2 = 328.
        const QRect panel(area.x() + area.width() - 84, area.y() + (area.height() - 368) / 2, 84, 368);
        QCOMPARE(w->geometry(), panel);
        QCOMPARE(WindowCoordinator::collapsedFrame(area), panel);
        // No title bar while collapsed; still shown.
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w->isVisible());
        // One size while collapsed.
        QCOMPARE(w->minimumSize(), QSize(84, 368));
        QCOMPARE(w->maximumSize(), QSize(84, 368));

        coordinator->toggleCollapse();
        QVERIFY(!coordinator->isCollapsed());
        QTRY_VERIFY(!coordinator->isAnimating());
        QCOMPARE(w->geometry(), expanded);
        QVERIFY(!w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(w->minimumSize(), QSize(415, 620));
        // QWIDGETSIZE_MAX is Qt's value for no maximum, so the fixed size of the panel has been
        // lifted.
        QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(w->isVisible());
        // The saved frame stays; the next collapse overwrites it.
        QCOMPARE(coordinator->savedFrame(), std::optional<QRect>(expanded));
        // Differs from the first frame in place and size, yet stays above the 415x620 minimum so
        // that it is taken as given.
        w->setGeometry(QRect(50, 60, 450, 640));
        coordinator->toggleCollapse();
        QCOMPARE(coordinator->savedFrame(), std::optional<QRect>(QRect(50, 60, 450, 640)));
    }

    void collapseDuringRestoreKeepsTheRealFrame()
    {
        QWidget *w = attachedWindow();
        const QRect expanded = w->geometry();
        coordinator->toggleCollapse();
        QTRY_VERIFY(!coordinator->isAnimating());

        // A slow restore, so it is surely still running half-way.
        coordinator->setAnimationDuration(10000);
        coordinator->toggleCollapse(); // restore starts
        // Waits until the window is clearly wider than the panel, which proves the restore is
        // under way and the frame is now an in-between one.
        QTRY_VERIFY(w->width() > WindowCoordinator::collapsedWidth + 20);
        QVERIFY(coordinator->isAnimating());
        // The second collapse needs the normal duration: 10 seconds would outlast the 5 seconds
        // QTRY_VERIFY waits by default.
        coordinator->setAnimationDuration(WindowCoordinator::animationMs);
        coordinator->toggleCollapse(); // collapse again, half-way
        QVERIFY(coordinator->isCollapsed());
        // The rule under test: a collapse that interrupts a restore must not save the half-way
        // geometry, or the window could not get back to its full frame.
        QCOMPARE(coordinator->savedFrame(), std::optional<QRect>(expanded));
        QTRY_VERIFY(!coordinator->isAnimating());
        QCOMPARE(w->geometry(), WindowCoordinator::collapsedFrame(availableArea()));

        coordinator->toggleCollapse();
        QTRY_VERIFY(!coordinator->isAnimating());
        QCOMPARE(w->geometry(), expanded);
    }

    void collapseSettingOffDoesNothing()
    {
        QWidget *w = attachedWindow();
        const QRect expanded = w->geometry();
        // Changed after the attach, so the toggle has to look the setting up at the time of the
        // call.
        settings->setValue(QStringLiteral("doubleClickCollapseEnabled"), false);
        coordinator->toggleCollapse();
        QVERIFY(!coordinator->isCollapsed());
        QVERIFY(!coordinator->isAnimating());
        QCOMPARE(w->geometry(), expanded);

        settings->setValue(QStringLiteral("doubleClickCollapseEnabled"), QStringLiteral("true"));
        coordinator->toggleCollapse();
        QVERIFY(coordinator->isCollapsed());
        QTRY_VERIFY(!coordinator->isAnimating());
        // Turning the setting off blocks the toggle in both directions: a collapsed window stays
        // collapsed.
        settings->setValue(QStringLiteral("doubleClickCollapseEnabled"), false);
        coordinator->toggleCollapse();
        QVERIFY(coordinator->isCollapsed());
        QCOMPARE(w->geometry(), WindowCoordinator::collapsedFrame(availableArea()));
    }

    void withoutWindowNothingHappens()
    {
        coordinator->toggleCollapse();
        QVERIFY(!coordinator->isCollapsed());
        // A request without a window must not count as the one sizing per run, or the sign-in
        // screen would get no size later.
        coordinator->configureAuthWindowIfNeeded(876);
        QVERIFY(!coordinator->authWindowConfigured());
    }

    void signInSizeIsGrantedOnce()
    {
        // A request before the attach is ignored; the next one is honoured.
        coordinator->configureAuthWindowIfNeeded(876);
        QWidget *w = attachedWindow(QRect(300, 150, 415, 700));
        const QRect old = w->geometry();
        // The content sets the height, here 876, with a width of 420. The minimum height follows
        // the content up to 670, so it is min(876, 670) = 670.
        coordinator->configureAuthWindowIfNeeded(876);
        QVERIFY(coordinator->authWindowConfigured());
        QCOMPARE(w->size(), QSize(420, 876));
        QCOMPARE(w->minimumSize(), QSize(420, 670));
        // Both centres are doubled, so a difference of 1 is half a pixel. That much is unavoidable
        // when an odd size becomes an even one.
        const QPoint centreDelta = centreTimesTwo(w->geometry()) - centreTimesTwo(old);
        QVERIFY2(qAbs(centreDelta.x()) <= 1 && qAbs(centreDelta.y()) <= 1, "not around the old centre");

        // Once per run.
        coordinator->configureAuthWindowIfNeeded(500);
        QCOMPARE(w->size(), QSize(420, 876));
        QCOMPARE(w->minimumSize(), QSize(420, 670));
    }

    // The sign-in screen sets a minimum only: the window can grow while it
    // shows, also after a sign-out from a small window, which keeps its size.
    void signInWindowKeepsItsMinimumAndCanGrow()
    {
        const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Set before the window is attached, so the coordinator has to remember it until there is
        // a window.
        coordinator->setSignInShown(true);
        QWidget *w = attachedWindow(QRect(300, 100, 415, 700));
        coordinator->configureAuthWindowIfNeeded(876);
        QCOMPARE(w->size(), QSize(420, 876));
        QCOMPARE(w->minimumSize(), QSize(420, 670));
        QCOMPARE(w->maximumSize(), unlimited);
        w->resize(600, 1000);
        QTRY_COMPARE(w->size(), QSize(600, 1000));
        // Asks for less than the minimum on both axes, so Qt stops it at 420x670. This is the
        // small window the sign-out below starts from.
        w->resize(300, 300);
        QTRY_COMPARE(w->size(), QSize(420, 670));

        // Signed in, then out again: no second sizing, the size it has is kept.
        coordinator->setSignInShown(false);
        coordinator->setSignInShown(true);
        // The size was already granted once, so the window stays at 670 instead of growing back to
        // 876.
        coordinator->configureAuthWindowIfNeeded(876);
        QCOMPARE(w->size(), QSize(420, 670));
        QCOMPARE(w->minimumSize(), QSize(420, 670));
        QCOMPARE(w->maximumSize(), unlimited);

        // Collapsing and restoring bring back the same freedom.
        coordinator->toggleCollapse();
        QTRY_VERIFY(!coordinator->isAnimating());
        QCOMPARE(w->maximumSize(), QSize(84, 368));
        coordinator->toggleCollapse();
        QTRY_VERIFY(!coordinator->isAnimating());
        QCOMPARE(w->size(), QSize(420, 670));
        QCOMPARE(w->minimumSize(), QSize(420, 670));
        QCOMPARE(w->maximumSize(), unlimited);
    }

    void shortContentSetsItsOwnMinimum()
    {
        QWidget *w = attachedWindow(QRect(300, 150, 415, 700));
        // Below the ceiling the content is its own minimum: min(500, 670) = 500. This also
        // undercuts the 620 that attach() had set, or the window could not shrink this far.
        coordinator->configureAuthWindowIfNeeded(500);
        QCOMPARE(w->minimumSize(), QSize(420, 500));
        QCOMPARE(w->size(), QSize(420, 500));
    }

    // The sign-in size is asked for while the window is first shown, before
    // a window manager has framed it: the title bar is then unknown. Once
    // the frame is reported, the window is placed again, title bar inside.
    void signInWindowIsPlacedAgainOnceFramed_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<int>("contentHeight");
        const int areaHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
        // Both rows end at the top edge while the frame is unknown. The first is cut to the height
        // of the area. The second is 620 high at y 0, with its centre at 310, so a height of 800
        // would start at 310 - 400 = -90 and is pushed down to 0.
        QTest::newRow("taller than the screen") << QRect(300, 100, 415, 620) << areaHeight + 200;
        QTest::newRow("near the top") << QRect(300, 0, 415, 620) << 800;
    }
    void signInWindowIsPlacedAgainOnceFramed()
    {
        QFETCH(QRect, start);
        QFETCH(int, contentHeight);
        const QMargins titleBar(4, 24, 4, 4);
        bool framed = false;
        // Stands in for the window manager this server lacks: flipping `framed` makes the
        // coordinator see a title bar of 24 and borders of 4 from then on.
        coordinator->setFrameMarginsSource([&framed, titleBar](const QWidget &) {
            return framed ? titleBar : QMargins();
        });
        coordinator->setSignInShown(true);
        QWidget *w = attachedWindow(start);
        coordinator->configureAuthWindowIfNeeded(contentHeight);
        const QRect area = availableArea();
        QCOMPARE(w->geometry().top(), area.top()); // no room was left for a title bar

        // The window manager frames the window and tells where it is.
        framed = true;
        // The margins alone announce nothing; the move by one pixel gives the coordinator an event
        // on which to look at them again.
        w->move(w->pos() + QPoint(0, 1));
        // Title bar and lower border come off the room there is. With an area 1024 high, 1224
        // becomes 1024 - 24 - 4 = 996, while 800 fits and stays.
        const int expectedHeight = qMin(contentHeight, area.height() - titleBar.top() - titleBar.bottom());
        QTRY_VERIFY2(area.contains(w->geometry().marginsAdded(titleBar)), "the title bar left the screen");
        QCOMPARE(w->size(), QSize(420, expectedHeight));
        QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        // Once only: later moves are the user's.
        w->move(w->pos().x(), area.top());
        QTest::qWait(20);
        QCOMPARE(w->geometry().top(), area.top());
    }

    void signInWindowStaysInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<int>("expectedHeight");
        const int areaHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
        QTest::newRow("near the top") << QRect(300, 0, 415, 620) << 876 << 876;
        // Keeping the centre is not enough here. With an area 1024 high the window starts at 404
        // and its centre is at 714; 876 around that would reach 1152, so it has to move up to 1024
        // - 876 = 148.
        QTest::newRow("near the bottom") << QRect(300, areaHeight - 620, 415, 620) << 876 << 876;
        QTest::newRow("near the right edge") << QRect(1200, 100, 415, 620) << 876 << 876;
        QTest::newRow("taller than the screen") << QRect(300, 100, 415, 620) << areaHeight + 200 << areaHeight;
    }
    void signInWindowStaysInsideTheScreen()
    {
        QFETCH(QRect, start);
        QFETCH(int, contentHeight);
        QFETCH(int, expectedHeight);
        QWidget *w = attachedWindow(start);
        coordinator->configureAuthWindowIfNeeded(contentHeight);
        const QRect area = availableArea();
        QCOMPARE(w->height(), expectedHeight);
        QVERIFY2(area.contains(w->frameGeometry()), "the window left the screen");
        // A minimum above the granted height would make Qt enlarge the window again, past the
        // limit of the screen.
        QVERIFY(w->minimumHeight() <= w->height());
        // A window as high as the area has just one place that fits, with its top at the area's
        // top.
        if (contentHeight > area.height())
            QCOMPARE(w->frameGeometry().top(), area.top());
    }
};

// The screen is 1024 high so that the sign-in height of 876 and the resize to 600x1000 both fit;
// the collapse and placement tests take their expected frames from the screen's area.
MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestWindowCoordinator, QApplication, "1280x1024x24")

#include "tst_windowcoordinator.moc"
