#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include <xcb/xcb.h>

// The few X11 window queries the clipboard and the workspace need, on Qt's
// own connection. Every call is synchronous; a window that vanished on the
// way simply gives no answer.
class X11Windows
{
public:
    // None when the application does not run on X11 (offscreen, Wayland).
    static std::optional<X11Windows> open();

    struct WindowClass
    {
        xcb_window_t window = XCB_NONE; // the window that carries WM_CLASS (or the pid)
        QString instance;
        QString className;
        quint32 pid = 0; // _NET_WM_PID; 0: not set
    };

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char *name);

    // _NET_ACTIVE_WINDOW of the root window; without it (no window manager)
    // the input focus. None when nothing is focused.
    std::optional<xcb_window_t> activeWindow();
    xcb_window_t selectionOwner(const char *selection);
    // Where the application behind a window shows itself: the window or its
    // first ancestor with WM_CLASS, else another window of the same X client
    // that has one (the owner of a selection is often a hidden helper window).
    std::optional<WindowClass> windowClass(xcb_window_t window);
    // X client of a window: windows of one client share these bits.
    quint32 clientBase(xcb_window_t window) const { return window & ~m_resourceMask; }

    // Adds PropertyChangeMask to the root window's events for this client,
    // keeping what Qt selected there.
    void watchRootProperties();

private:
    X11Windows(xcb_connection_t *connection, xcb_window_t root);

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 longs);
    std::optional<WindowClass> readClass(xcb_window_t window);
    std::optional<xcb_window_t> parentOf(xcb_window_t window);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    quint32 m_resourceMask = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};
