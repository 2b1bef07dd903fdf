#pragma once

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

} // namespace XcbReply
