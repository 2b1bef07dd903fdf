#pragma once

// What a person would see on the test's X display, asked of the X server
// itself (not of Qt): window stacking, keyboard focus, screen pixels. For
// tests without a window manager, where top-level windows are the root
// window's own children.
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace X11Screen {

inline xcb_connection_t *connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// The X window a Qt window has now (a flag change can replace it).
inline xcb_window_t windowOf(const QWindow *window)
{
    return window ? xcb_window_t(window->winId()) : 0;
}

// Place among the root window's children, bottom first; -1 when not one.
inline int stackingPosition(xcb_window_t window)
{
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr);
    int position = -1;
    if (reply) {
        const xcb_window_t *children = xcb_query_tree_children(reply);
        for (int i = 0; i < xcb_query_tree_children_length(reply); ++i) {
            if (children[i] == window)
                position = i;
        }
    }
    free(reply);
    return position;
}

// The window that has the keyboard focus (root or none when no window has it).
inline xcb_window_t inputFocus()
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
}

// Paints the desktop (the root window) in one colour.
inline void setDesktopColour(QRgb colour)
{
    const uint32_t pixel = colour & 0xffffff;
    xcb_change_window_attributes(connection(), root(), XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection(), 0, root(), 0, 0, 0, 0);
    xcb_flush(connection());
}

// Moves and sizes a window behind Qt's back, as a window manager that
// ignores the size hints would.
inline void forceGeometry(xcb_window_t window, const QRect &geometry)
{
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                               uint32_t(geometry.height())};
    xcb_configure_window(connection(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection());
}

// What the screen shows in `area` (root coordinates), on a 24-bit display.
inline QImage grab(const QRect &area)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection(),
        xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    QImage image;
    if (reply && xcb_get_image_data_length(reply) == area.width() * area.height() * 4) {
        image = QImage(area.size(), QImage::Format_RGB32);
        const uint8_t *data = xcb_get_image_data(reply);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(image.scanLine(y), data + y * area.width() * 4, size_t(area.width()) * 4);
    }
    free(reply);
    return image;
}

} // namespace X11Screen
