#pragma once

#include <QtGlobal>
#include <optional>

// How far a thread's reads and writes have come: a count that grows with
// every read or write call the thread completes. A thread held inside one
// call (a disk that stops answering) shows no growth; a long write that
// goes on does.
class ThreadIoMeter
{
public:
    virtual ~ThreadIoMeter() = default;

    // The calling thread, as ioCount() knows it.
    virtual qint64 currentThread() const = 0;
    // None when the system does not tell.
    virtual std::optional<quint64> ioCount(qint64 thread) const = 0;

    // The system's (Linux: /proc/self/task/<tid>/io).
    static ThreadIoMeter &system();
};
