#pragma once

#include "SteadyClock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

// The largest gap between two ticks of a 10 ms timer on the main thread since reset().
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 t = nowNs();
            m_largest = std::max(m_largest, t - m_last);
            m_last = t;
        });
        m_timer.start();
        reset();
    }
    void reset()
    {
        m_last = nowNs();
        m_largest = 0;
    }
    // The largest gap between ticks, one still going included (10 ms: never busy).
    double longestGapMs() const { return std::max(m_largest, nowNs() - m_last) / 1e6; }
    // The longest busy stretch: the largest gap less the timer's own interval.
    double busyMs() const { return std::max(0.0, longestGapMs() - 10); }

private:
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_largest = 0;
};
