#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace XcbReply {

template<typename T>
struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Errors are taken here so they do not reach Qt's event queue as warnings.
template<typename T>
Reply<T> take(T *reply, xcb_generic_error_t *error)
{
    std::free(error);
    return Reply<T>(reply);
}

// The atom named `name`, asked of the server once per connection; none when it did not answer.
inline xcb_atom_t internAtom(xcb_connection_t *connection, QHash<QByteArray, xcb_atom_t> &known, const char *name)
{
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    xcb_generic_error_t *error = nullptr;
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(key.size()), name);
    const auto reply = take(xcb_intern_atom_reply(connection, cookie, &error), error);
    if (!reply)
        return XCB_ATOM_NONE;
    known.insert(key, reply->atom);
    return reply->atom;
}

} // namespace XcbReply
