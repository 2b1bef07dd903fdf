/*
 * Flushes stdio by hand, since _exit() drops what is still buffered.
 */
#include "ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

namespace ProcessEnd {

void now(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace ProcessEnd
