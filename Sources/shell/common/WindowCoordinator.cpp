#include "WindowCoordinator.h"

#include "SettingsStore.h"
#include "Theme.h"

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
    m_animation.setPropertyName("geometry");
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QPropertyAnimation::finished, this, &WindowCoordinator::animationFinished);
}

void WindowCoordinator::attach(QWidget *window)
{
    if (!window || window == m_window)
        return;
    m_window = window;
    window->setWindowTitle(windowTitle);
    applyAlwaysOnTop(m_settings.boolValue(alwaysOnTopKey, false));
    const int width = Theme::expandedWindowWidth();
    window->setMinimumSize(width, minimumHeight);
    window->resize(width, qMax(window->height(), minimumHeight));
    // Once the window has settled, pin its width again (same origin and height).
    QTimer::singleShot(0, window, [window, width] {
        const QRect g = window->geometry();
        window->setGeometry(QRect(g.topLeft(), QSize(width, g.height())));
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
    if (!handle || handle->winId() == nativeBefore)
        return;
    for (const QPointer<QWidget> &child : std::as_const(openChildWindows)) {
        if (child && child->isVisible()) {
            child->hide();
            child->show();
        }
    }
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
    QWidget *w = m_window;
    const QRect frame = w->frameGeometry();
    const QRect content = w->geometry();
    // Decoration sizes around the content area (zero without a window manager).
    const int left = content.x() - frame.x();
    const int top = content.y() - frame.y();
    const int extraWidth = frame.width() - content.width();
    const int extraHeight = frame.height() - content.height();

    int frameWidth = authContentWidth + extraWidth;
    int frameHeight = contentHeight + extraHeight;
    // Around the old frame's centre.
    int x = qRound(frame.x() + frame.width() / 2.0 - frameWidth / 2.0);
    int y = qRound(frame.y() + frame.height() / 2.0 - frameHeight / 2.0);
    int minimumContentHeight = qMin(contentHeight, authMinimumHeightCeiling);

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
    w->setGeometry(QRect(x + left, y + top, frameWidth - extraWidth, frameHeight - extraHeight));
    m_authWindowConfigured = true;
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
    if (motion == Motion::Restoring && m_window && m_expandedMinimumSize.isValid())
        m_window->setMinimumSize(m_expandedMinimumSize);
}

void WindowCoordinator::setIsCollapsed(bool value)
{
    m_isCollapsed = value;
    Q_EMIT isCollapsedChanged();
}
