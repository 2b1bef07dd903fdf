#pragma once

// A display of the test's own: clipboard, window-manager and window-geometry
// tests must not see (or disturb) other tests that share the suite's Xvfb.
// Start it before the QGuiApplication; it sets DISPLAY. Programs on it die
// with it.
#include "ChildServer.h"

#include <QByteArray>
#include <cstdlib>

class PrivateXServer
{
public:
    // Empty when the server runs and DISPLAY names it; else why not. Qt's
    // X11 platform is chosen for the test.
    QByteArray start(const char *screen = "1280x800x24")
    {
        // The server writes its display number once it accepts clients.
        const QByteArray number = m_server.start(
            "Xvfb", {"-displayfd", "%fd", "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset"});
        if (number.isEmpty())
            return "cannot start Xvfb";
        m_display = ':' + number;
        ::setenv("DISPLAY", m_display.constData(), 1);
        ::unsetenv("XAUTHORITY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return {};
    }

    QByteArray display() const { return m_display; }

private:
    ChildServer m_server;
    QByteArray m_display;
};

// main() for a Qt Test class that needs its own display of `screen` (as Xvfb
// takes it, WxHxD), run in an `Application`: QGuiApplication, or
// QApplication for widgets.
#define MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestClass, Application, screen)                         \
    MIRELO_TEST_MAIN_AFTER(TestClass, Application, PrivateXServer, screen)

#define MIRELO_PRIVATE_X_TEST_MAIN(TestClass) MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestClass, QGuiApplication, "1280x800x24")
