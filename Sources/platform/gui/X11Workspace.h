#pragma once

#include "ApplicationResolver.h"
#include "Workspace.h"

#include <QAbstractNativeEventFilter>
#include <optional>

// The workspace on X11: the frontmost application is the one behind the
// root window's _NET_ACTIVE_WINDOW (without a window manager: the input
// focus); activations are its PropertyNotify events. Without X11 there is
// no frontmost application and no activation.
class X11Workspace : public Workspace, private QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Folders of desktop files in order of precedence; empty: the XDG ones.
    explicit X11Workspace(QObject *parent = nullptr, QStringList applicationFolders = {});
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<QString> applicationName(const QString &bundleIdentifier) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void activeWindowChanged();
    bool isOwnWindow(xcb_window_t window) const;

    std::optional<X11Windows> m_x11;
    ApplicationResolver m_resolver;
    xcb_atom_t m_activeWindowAtom = XCB_ATOM_NONE;
    bool m_checkQueued = false;
    std::optional<RunningApplication> m_lastActive;
};
