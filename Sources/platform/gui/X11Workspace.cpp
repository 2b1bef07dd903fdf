/*
 * Turns changes of the root window's active-window property into applicationActivated signals and
 * answers which application is in front. The constructor subscribes to the root's property events
 * and installs the event filter; the filter only queues a check, and that check compares the
 * frontmost application with m_lastActive before it emits. Without X11 nothing is subscribed and
 * there is no frontmost application, while names are still looked up through the resolver.
 */
#include "X11Workspace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

X11Workspace::X11Workspace(QObject *parent, QStringList applicationFolders)
    : Workspace(parent)
    , m_x11(X11Windows::open())
    , m_resolver(std::move(applicationFolders))
{
    if (!m_x11)
        return;
    m_activeWindowAtom = m_x11->atom("_NET_ACTIVE_WINDOW");
    m_x11->watchRootProperties();
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Records the application already in front, so that it is not announced as newly activated at
    // the first event.
    m_lastActive = frontmostApplication();
}

X11Workspace::~X11Workspace()
{
    if (m_x11 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11Workspace::isOwnWindow(xcb_window_t window) const
{
    const auto windows = QGuiApplication::allWindows();
    for (const QWindow *w : windows) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none yet.
        if (w->handle() && xcb_window_t(w->winId()) == window)
            return true;
    }
    return false;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_x11)
        return std::nullopt;
    const auto active = m_x11->activeWindow();
    if (!active)
        return std::nullopt;
    if (isOwnWindow(*active))
        return m_resolver.currentProcess();
    const auto window = m_x11->windowClass(*active);
    if (!window)
        return std::nullopt;
    return m_resolver.fromWindow(*window);
}

std::optional<QString> X11Workspace::applicationName(const QString &bundleIdentifier)
{
    return m_resolver.displayName(bundleIdentifier);
}

bool X11Workspace::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client; masking it off leaves the event type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    if (notify->window == m_x11->root() && notify->atom == m_activeWindowAtom && !m_checkQueued) {
        // Look once the burst of events is handled; never query the server
        // from inside the event filter.
        m_checkQueued = true;
        // However many notifications arrive before the timer fires, m_checkQueued lets only one
        // check be queued.
        QTimer::singleShot(0, this, &X11Workspace::activeWindowChanged);
    }
    return false; // Qt watches the root window's properties too
}

void X11Workspace::activeWindowChanged()
{
    m_checkQueued = false;
    const auto app = frontmostApplication();
    if (!app) {
        // With the last application forgotten, the same one is announced again when it returns to
        // the front.
        m_lastActive.reset();
        return;
    }
    // Moving between windows of one application activates nothing.
    if (m_lastActive && m_lastActive->processId == app->processId
        && m_lastActive->bundleIdentifier == app->bundleIdentifier)
        return;
    m_lastActive = app;
    Q_EMIT applicationActivated(*app);
}
