#pragma once

#include <QtGlobal>

#include <chrono>

// Steady time in nanoseconds, comparable across threads.
inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
