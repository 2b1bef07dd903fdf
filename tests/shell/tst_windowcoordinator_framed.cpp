// The window coordinator under a window manager that draws title bars
// (matchbox), on a short X screen of the test's own. Matchbox fills the
// screen with ordinary windows, so the window here is a dialog, which it
// frames and leaves at the size and place asked for.
#include "FakeSettingsStore.h"
#include "PrivateXServer.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

// True once a window manager has announced itself on the root window.
bool windowManagerRunning()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const QByteArray name("_NET_SUPPORTING_WM_CHECK");
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    free(reply);
    free(atom);
    return running;
}

QMargins marginsOf(const QWidget &w)
{
    const QRect frame = w.frameGeometry();
    const QRect content = w.geometry();
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

} // namespace

class TestWindowCoordinatorFramed : public QObject
{
    Q_OBJECT

    QProcess windowManager;

private Q_SLOTS:
    void initTestCase()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager"));
        if (program.isEmpty())
            QSKIP("matchbox-window-manager is not installed");
        windowManager.start(program, {QStringLiteral("-use_titlebar"), QStringLiteral("yes")});
        QVERIFY(windowManager.waitForStarted());
        QVERIFY(QTest::qWaitFor(windowManagerRunning, 10000));
    }
    void cleanupTestCase()
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(5000);
        }
    }

    // The sign-in screen asks for its size while the window is first shown,
    // before the window manager has framed it: once the title bar is known
    // the window is placed again, title bar inside the screen.
    void signInWindowKeepsItsTitleBarOnScreen_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<int>("contentHeight");
        QTest::newRow("taller than the screen") << QRect(300, 100, 415, 620) << 876;
        QTest::newRow("at the top") << QRect(300, 0, 415, 620) << 500;
    }
    void signInWindowKeepsItsTitleBarOnScreen()
    {
        QFETCH(QRect, start);
        QFETCH(int, contentHeight);
        FakeSettingsStore settings;
        WindowCoordinator coordinator(settings);
        coordinator.setSignInShown(true);
        auto window = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        QWidget &w = *window;
        w.setGeometry(start);
        coordinator.attach(&w);
        w.show();
        QVERIFY2(marginsOf(w).isNull(), "framed already: this case needs the frame to come later");
        coordinator.configureAuthWindowIfNeeded(contentHeight);

        QTRY_VERIFY(marginsOf(w).top() > 0);
        const QRect area = w.screen()->availableGeometry();
        const QMargins margins = marginsOf(w);
        const QSize expected(WindowCoordinator::authContentWidth,
                             qMin(contentHeight, area.height() - margins.top() - margins.bottom()));
        // Placed again for that frame, with a minimum that lets it grow.
        QTRY_COMPARE(w.size(), expected);
        QCOMPARE(w.minimumSize(),
                 QSize(expected.width(), qMin(expected.height(), WindowCoordinator::authMinimumHeightCeiling)));
        QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QTRY_VERIFY2(area.contains(w.frameGeometry()), "the title bar or the frame left the screen");
        if (contentHeight > area.height())
            QCOMPARE(w.frameGeometry().top(), area.top());
        QVERIFY(coordinator.authWindowConfigured());
    }
};

MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestWindowCoordinatorFramed, QApplication, "1280x800x24")

#include "tst_windowcoordinator_framed.moc"
