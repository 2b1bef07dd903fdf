#pragma once

// Ends the process at once with `code`, after flushing stdio: no static
// destructors, no waiting for threads. For when a thread was left inside a
// read that does not return: the kernel ends it with the process once it
// lets it go, and nothing of the program runs under it meanwhile.
namespace ProcessEnd {
[[noreturn]] void now(int code);
}
