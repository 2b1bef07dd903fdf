/*
 * Finds the application behind an X11 window with blocking queries on the connection Qt already
 * holds. An instance comes from open, which gives one only when a connection and a root window
 * exist. activeWindow and selectionOwner supply window ids; windowClass turns such an id into
 * class names and a pid, first up the window's ancestors, then across the other windows of its
 * client. Atoms are cached in the object after the first request. A failed query ends as an empty
 * value or none, which is how a window that has vanished shows up here.
 */
#include "X11Windows.h"

#include "XcbReply.h"

#include <QGuiApplication>
#include <QList>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>

namespace {

using XcbReply::take;

// Each step up costs blocking round trips, so the climb ends after this many windows even if the
// root was not reached.
constexpr int MaxAncestors = 32;
// Limits how many other windows of one client are queried, since each costs round trips too.
constexpr int MaxSiblings = 512;

} // namespace

std::optional<X11Windows> X11Windows::open()
{
    auto *app = qGuiApp;
    if (!app)
        return std::nullopt;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    if (xcb_connection_has_error(connection))
        return std::nullopt;

    // With a null name, xcb_parse_display reads DISPLAY: ":0.1" gives screen 1. If it cannot be
    // parsed, screen 0 is used.
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stopping while one screen remains keeps the iterator on a real entry: with a single screen,
    // screen number 3 still ends on that one.
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    if (!it.data)
        return std::nullopt;
    return X11Windows(connection, it.data->root);
}

X11Windows::X11Windows(xcb_connection_t *connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
    , m_resourceMask(xcb_get_setup(connection)->resource_id_mask)
{
}

xcb_atom_t X11Windows::atom(const char *name)
{
    return XcbReply::internAtom(m_connection, m_atoms, name);
}

// Reads at most longs 32-bit units and cuts off the rest. A missing property gives an empty array,
// and so does one of another type, for which the server sends the type but no value.
QByteArray X11Windows::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 longs)
{
    xcb_generic_error_t *error = nullptr;
    const auto cookie = xcb_get_property(m_connection, 0, window, property, type, 0, longs);
    const auto reply = take(xcb_get_property_reply(m_connection, cookie, &error), error);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Has three outcomes that windowClass tells apart: window set when WM_CLASS was found, window
// XCB_NONE when there is only a pid, and none when there is neither.
std::optional<X11Windows::WindowClass> X11Windows::readClass(xcb_window_t window)
{
    // Both requests go out before either answer is awaited.
    const auto classCookie = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    const auto pidCookie = xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    xcb_generic_error_t *error = nullptr;
    const auto classReply = take(xcb_get_property_reply(m_connection, classCookie, &error), error);
    error = nullptr;
    const auto pidReply = take(xcb_get_property_reply(m_connection, pidCookie, &error), error);

    WindowClass result;
    result.window = window;
    if (pidReply && pidReply->format == 32 && xcb_get_property_value_length(pidReply.get()) >= 4)
        result.pid = *static_cast<const quint32 *>(xcb_get_property_value(pidReply.get()));
    bool hasClass = false;
    if (classReply && classReply->format == 8 && classReply->type != XCB_ATOM_NONE) {
        // "instance\0class\0"
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(classReply.get())),
                               xcb_get_property_value_length(classReply.get()));
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part. value() gives an empty
        // array for a part that is absent, so a malformed property cannot index past the list.
        const QList<QByteArray> parts = value.split('\0');
        result.instance = QString::fromLocal8Bit(parts.value(0));
        result.className = QString::fromLocal8Bit(parts.value(1));
        hasClass = !result.instance.isEmpty() || !result.className.isEmpty();
    }
    if (!hasClass && result.pid == 0)
        return std::nullopt;
    if (!hasClass)
        result.window = XCB_NONE; // only the pid is known
    return result;
}

// The root window has no parent, so it gives none, as does a failed query; both end the climb in
// windowClass.
std::optional<xcb_window_t> X11Windows::parentOf(xcb_window_t window)
{
    xcb_generic_error_t *error = nullptr;
    const auto reply = take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), &error), error);
    if (!reply || reply->parent == XCB_NONE)
        return std::nullopt;
    return reply->parent;
}

std::optional<xcb_window_t> X11Windows::activeWindow()
{
    const QByteArray active = property(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (active.size() >= 4) {
        const xcb_window_t window = *reinterpret_cast<const quint32 *>(active.constData());
        if (window != XCB_NONE)
            return window;
    }
    xcb_generic_error_t *error = nullptr;
    const auto focus = take(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), &error), error);
    // None and PointerRoot are special values, not window ids, and focus on the root belongs to no
    // application.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root)
        return std::nullopt;
    return focus->focus;
}

xcb_window_t X11Windows::selectionOwner(const char *selection)
{
    xcb_generic_error_t *error = nullptr;
    const auto cookie = xcb_get_selection_owner(m_connection, atom(selection));
    const auto reply = take(xcb_get_selection_owner_reply(m_connection, cookie, &error), error);
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

// The first window with a class wins. A window with only a pid is remembered in pidOnly while the
// search goes on, because a later window may still supply the class.
std::optional<X11Windows::WindowClass> X11Windows::windowClass(xcb_window_t window)
{
    if (window == XCB_NONE)
        return std::nullopt;
    std::optional<WindowClass> pidOnly;
    xcb_window_t current = window;
    for (int depth = 0; depth < MaxAncestors && current != XCB_NONE && current != m_root; ++depth) {
        if (auto found = readClass(current)) {
            if (found->window != XCB_NONE)
                return found;
            if (!pidOnly)
                pidOnly = found;
        }
        const auto parent = parentOf(current);
        if (!parent)
            break;
        current = *parent;
    }

    // Other windows of the same client: the top-level ones (children of the
    // root, and the clients a reparenting window manager lists).
    const quint32 base = clientBase(window);
    QList<xcb_window_t> candidates;
    // Starts with the window itself, so that it does not come up again as a candidate; a window
    // found in both lists below is likewise queried once.
    QSet<xcb_window_t> seen{window};
    auto consider = [&](xcb_window_t w) {
        // With a resource mask of 0x1fffff, windows 0x2400007 and 0x2400abc both have the base
        // 0x2400000 and so belong to one client.
        if (clientBase(w) == base && !seen.contains(w) && candidates.size() < MaxSiblings) {
            seen.insert(w);
            candidates.append(w);
        }
    };
    const QByteArray clients = property(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    for (qsizetype i = 0; i + 4 <= clients.size(); i += 4)
        consider(*reinterpret_cast<const quint32 *>(clients.constData() + i));
    {
        xcb_generic_error_t *error = nullptr;
        const auto tree = take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), &error), error);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                consider(children[i]);
        }
    }
    for (const xcb_window_t candidate : std::as_const(candidates)) {
        if (auto found = readClass(candidate)) {
            if (found->window != XCB_NONE) {
                // A class found without a pid takes the one remembered earlier, so the caller gets
                // both where possible.
                if (found->pid == 0 && pidOnly)
                    found->pid = pidOnly->pid;
                return found;
            }
            if (!pidOnly)
                pidOnly = found;
        }
    }
    // No class anywhere: at best a pid with window XCB_NONE, otherwise none.
    return pidOnly;
}

void X11Windows::watchRootProperties()
{
    xcb_generic_error_t *error = nullptr;
    const auto cookie = xcb_get_window_attributes(m_connection, m_root);
    const auto attributes = take(xcb_get_window_attributes_reply(m_connection, cookie, &error), error);
    // Setting the event mask replaces this client's whole selection on the window, so the bits
    // already selected have to be sent again with the new one.
    const quint32 mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited, so without the flush the request could stay in the output buffer and no
    // events would come.
    xcb_flush(m_connection);
}
