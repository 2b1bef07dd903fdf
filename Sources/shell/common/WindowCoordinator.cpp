#include "WindowCoordinator.h"

#include "SettingsStore.h"
#include "Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
const QString alwaysOnTopKey = QStringLiteral("alwaysOnTop");
const QString doubleClickCollapseKey = QStringLiteral("doubleClickCollapseEnabled");
const QString windowTitle = QStringLiteral("Mirelo");
} // namespace

WindowCoordinator::WindowCoordinator(SettingsStore &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_frameCheck.setInterval(frameCheckMs);
    connect(&m_frameCheck, &QTimer::timeout, this, &WindowCoordinator::checkFrame);
    m_followCheck.setInterval(followCheckMs);
    connect(&m_followCheck, &QTimer::timeout, this, &WindowCoordinator::checkWindowSystemGeometry);
    m_animation.setPropertyName("geometry");
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QPropertyAnimation::finished, this, &WindowCoordinator::animationFinished);
}

void WindowCoordinator::attach(QWidget *window)
{
    if (!window || window == m_window)
        return;
    if (m_awaitingFrame)
        watchForFrame(false);
    m_window = window;
    window->setWindowTitle(windowTitle);
    applyAlwaysOnTop(m_settings.boolValue(alwaysOnTopKey, false));
    const int width = Theme::expandedWindowWidth();
    window->setMinimumSize(width, minimumHeight);
    window->resize(width, qMax(window->height(), minimumHeight));
    // Once the window has settled, pin its width again (same origin and height).
    QTimer::singleShot(0, window, [this, window, width] {
        const QRect g = window->geometry();
        window->setGeometry(QRect(g.topLeft(), QSize(width, g.height())));
        followWindowSystemSoon();
    });
}

void WindowCoordinator::applyAlwaysOnTop(bool enabled)
{
    if (!m_window)
        return;
    // Hide-on-deactivate has no counterpart here: the window always stays.
    setWindowFlagKeepingGeometry(Qt::WindowStaysOnTopHint, enabled);
}

void WindowCoordinator::setAlwaysOnTop(bool enabled)
{
    m_settings.setValue(alwaysOnTopKey, enabled);
    applyAlwaysOnTop(enabled);
}

void WindowCoordinator::setWindowFlagKeepingGeometry(Qt::WindowType flag, bool on)
{
    QWidget *w = m_window;
    if (!w || w->windowFlags().testFlag(flag) == on)
        return;
    const bool wasVisible = w->isVisible();
    const QRect geometry = w->geometry();
    const QWindow *handle = w->windowHandle();
    const WId nativeBefore = handle && handle->handle() ? handle->winId() : 0;
    QList<QPointer<QWidget>> openChildWindows;
    for (QWidget *child : w->findChildren<QWidget *>()) {
        if (child->isWindow() && child->isVisible())
            openChildWindows.append(child);
    }
    // The window, or its open sheet, that has the keyboard now.
    QPointer<QWidget> active = QApplication::activeWindow();
    if (active && active != w && !w->isAncestorOf(active))
        active = nullptr;
    w->setWindowFlag(flag, on);
    if (!wasVisible)
        return;
    w->show();
    w->setGeometry(geometry);
    // Some flag changes give the window a new native window. A sheet that is
    // open still names the old one as the window it belongs to, and a window
    // manager would leave it behind the blocked main window: showing it again
    // names the new one.
    handle = w->windowHandle();
    const bool newNativeWindow = handle && handle->winId() != nativeBefore;
    for (const QPointer<QWidget> &child : std::as_const(openChildWindows)) {
        if (!child || !child->isVisible())
            continue;
        if (newNativeWindow) {
            child->hide();
            child->show();
        }
        // The window was mapped again on top of it; with no window manager
        // to keep it above its parent, the sheet would stay hidden behind
        // the window it blocks.
        child->raise();
    }
    // Unmapping the window left the keyboard with nobody, and with no window
    // manager nobody hands it back: the application's shortcuts would be
    // dead until the next click. Give it back to where it was.
    if (!active || !active->isVisible())
        return;
    active->activateWindow();
    // Hiding the window cleared the widgets' active window while the window
    // system kept its focus on it, so no activation change comes to set it
    // again (and the calculator asks for an active window).
    if (QGuiApplication::focusWindow() == active->windowHandle() && QApplication::activeWindow() != active)
        QApplication::setActiveWindow(active);
}

QScreen *WindowCoordinator::screenOfWindow() const
{
    if (m_window && m_window->screen())
        return m_window->screen();
    return QGuiApplication::primaryScreen();
}

void WindowCoordinator::configureAuthWindowIfNeeded(int contentHeight)
{
    if (m_authWindowConfigured || !m_window)
        return;
    m_authWindowConfigured = true;
    m_authContentHeight = contentHeight;
    placeAuthWindow();
    // Until the window manager has framed the window its title bar has no
    // height here, and the placement may have pushed it off the top: place
    // the window again, once, when the frame is known.
    if (frameMargins().isNull())
        watchForFrame(true);
}

QMargins WindowCoordinator::frameMargins() const
{
    if (!m_window)
        return {};
    if (m_frameMarginsSource)
        return m_frameMarginsSource(*m_window);
    const QRect frame = m_window->frameGeometry();
    const QRect content = m_window->geometry();
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

void WindowCoordinator::placeAuthWindow()
{
    QWidget *w = m_window;
    // Decoration sizes around the content area (zero without a window manager).
    const QMargins margins = frameMargins();
    const QRect frame = w->geometry().marginsAdded(margins);
    const int extraWidth = margins.left() + margins.right();
    const int extraHeight = margins.top() + margins.bottom();

    int frameWidth = authContentWidth + extraWidth;
    int frameHeight = m_authContentHeight + extraHeight;
    // Around the old frame's centre.
    int x = qRound(frame.x() + frame.width() / 2.0 - frameWidth / 2.0);
    int y = qRound(frame.y() + frame.height() / 2.0 - frameHeight / 2.0);
    int minimumContentHeight = qMin(m_authContentHeight, authMinimumHeightCeiling);

    // Keep the whole frame, title bar first, inside the screen's available
    // area; a window taller than the area is pinned to its top and its
    // content scrolls.
    if (QScreen *screen = screenOfWindow()) {
        const QRect area = screen->availableGeometry();
        if (frameHeight > area.height()) {
            frameHeight = area.height();
            minimumContentHeight = qMin(minimumContentHeight, frameHeight - extraHeight);
        }
        x = qBound(area.x(), x, qMax(area.x(), area.x() + area.width() - frameWidth));
        y = qBound(area.y(), y, qMax(area.y(), area.y() + area.height() - frameHeight));
    }

    w->setMinimumSize(authContentWidth, qMax(1, minimumContentHeight));
    const QRect content(x + margins.left(), y + margins.top(), frameWidth - extraWidth, frameHeight - extraHeight);
    w->setGeometry(content);
    followWindowSystemSoon();
}

void WindowCoordinator::followWindowSystemSoon()
{
    m_followChecksLeft = followCheckCount;
    m_refusedSightings = 0;
    m_followCheck.start();
}

void WindowCoordinator::checkWindowSystemGeometry()
{
    if (--m_followChecksLeft <= 0)
        m_followCheck.stop();
    QWidget *w = m_window;
    QWindow *handle = w ? w->windowHandle() : nullptr;
    if (!handle || !w->isVisible() || m_motion != Motion::None) {
        m_refusedSightings = 0;
        return;
    }
    // The window handle holds what the window system last reported (or the
    // request still on its way); the widget holds what was asked.
    const QRect actual = handle->geometry();
    if (actual == w->geometry() || actual.isEmpty()) {
        m_refusedSightings = 0;
        return;
    }
    // Seen on a few checks in a row: an answer, not a request in flight.
    if (actual != m_refusedGeometry) {
        m_refusedGeometry = actual;
        m_refusedSightings = 1;
        return;
    }
    if (++m_refusedSightings < 3)
        return;
    m_refusedSightings = 0;
    // Take the window system's geometry, so the whole window is laid out
    // and painted.
    w->setMinimumSize(w->minimumSize().boundedTo(actual.size()));
    w->setMaximumSize(w->maximumSize().expandedTo(actual.size()));
    w->setGeometry(actual);
}

void WindowCoordinator::watchForFrame(bool on)
{
    m_awaitingFrame = on;
    m_frameChecksLeft = frameCheckCount;
    if (on)
        m_frameCheck.start();
    else
        m_frameCheck.stop();
    if (!m_window)
        return;
    if (on) {
        m_window->installEventFilter(this);
        if (QWindow *handle = m_window->windowHandle())
            handle->installEventFilter(this);
    } else {
        m_window->removeEventFilter(this);
        if (QWindow *handle = m_window->windowHandle())
            handle->removeEventFilter(this);
    }
}

bool WindowCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_awaitingFrame || !m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The native window may be new: its expose events tell of the frame.
        if (watched == m_window.data()) {
            if (QWindow *handle = m_window->windowHandle())
                handle->installEventFilter(this);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
        // Not from inside the window's own event: place it afterwards.
        QTimer::singleShot(0, this, &WindowCoordinator::placeAuthWindowOnceFramed);
        break;
    default:
        break;
    }
    return false;
}

void WindowCoordinator::checkFrame()
{
    // A window manager may frame the window without moving or resizing it,
    // so nothing above tells: look a while after the window is shown.
    if (m_window && m_window->isVisible() && --m_frameChecksLeft <= 0) {
        watchForFrame(false); // no frame is coming (no window manager)
        return;
    }
    placeAuthWindowOnceFramed();
}

void WindowCoordinator::placeAuthWindowOnceFramed()
{
    if (!m_awaitingFrame || !m_window || frameMargins().isNull())
        return;
    watchForFrame(false);
    placeAuthWindow();
}

void WindowCoordinator::setSignInShown(bool shown)
{
    if (!shown && m_awaitingFrame)
        watchForFrame(false); // the sign-in window is gone
}

void WindowCoordinator::toggleCollapse()
{
    if (!m_settings.boolValue(doubleClickCollapseKey, true))
        return;
    if (m_isCollapsed)
        restore();
    else
        collapse();
}

QRect WindowCoordinator::collapsedFrame(const QRect &area)
{
    return QRect(area.x() + area.width() - collapsedWidth, area.y() + (area.height() - collapsedHeight) / 2,
                 collapsedWidth, collapsedHeight);
}

void WindowCoordinator::collapse()
{
    if (!m_window)
        return;
    QScreen *screen = screenOfWindow();
    if (!screen)
        return;
    QWidget *w = m_window;
    if (m_awaitingFrame)
        watchForFrame(false);
    if (m_motion == Motion::Restoring) {
        // The window is somewhere between the panel and its real frame:
        // keep the frame saved before, never this half-way one.
        m_animation.stop();
        m_motion = Motion::None;
    } else {
        m_savedFrame = w->geometry();
        m_expandedMinimumSize = w->minimumSize();
    }
    const QRect target = collapsedFrame(screen->availableGeometry());
    setIsCollapsed(true);
    w->setMinimumSize(collapsedWidth, collapsedHeight);
    // No title bar and no window buttons while collapsed.
    setWindowFlagKeepingGeometry(Qt::FramelessWindowHint, true);
    animateTo(target, Motion::Collapsing);
}

void WindowCoordinator::restore()
{
    if (!m_window || !m_savedFrame)
        return;
    if (m_motion == Motion::Collapsing)
        m_animation.stop();
    setIsCollapsed(false);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlagKeepingGeometry(Qt::FramelessWindowHint, false);
    animateTo(*m_savedFrame, Motion::Restoring);
}

void WindowCoordinator::animateTo(const QRect &target, Motion motion)
{
    m_animation.stop();
    m_animation.setDuration(m_animationMs);
    m_animation.setTargetObject(m_window);
    m_animation.setStartValue(m_window->geometry());
    m_animation.setEndValue(target);
    m_motion = motion;
    m_animation.start();
}

void WindowCoordinator::animationFinished()
{
    const Motion motion = m_motion;
    m_motion = Motion::None;
    if (!m_window)
        return;
    if (motion == Motion::Collapsing) {
        // The panel has one size: the window cannot be resized while it shows.
        m_window->setMaximumSize(collapsedWidth, collapsedHeight);
    } else if (motion == Motion::Restoring) {
        if (m_expandedMinimumSize.isValid())
            m_window->setMinimumSize(m_expandedMinimumSize);
    }
    followWindowSystemSoon();
}

void WindowCoordinator::setIsCollapsed(bool value)
{
    m_isCollapsed = value;
    Q_EMIT isCollapsedChanged();
}
