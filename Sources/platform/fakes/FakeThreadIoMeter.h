#pragma once

#include "ThreadIoMeter.h"

#include <QThread>
#include <atomic>

// Tells whatever count a test sets, for every thread; none until set.
class FakeThreadIoMeter : public ThreadIoMeter
{
public:
    std::atomic<qint64> count{-1};

    qint64 currentThread() const override { return qint64(quintptr(QThread::currentThreadId())); }
    std::optional<quint64> ioCount(qint64) const override
    {
        const qint64 c = count.load();
        if (c < 0)
            return std::nullopt;
        return quint64(c);
    }
};
