/*
 * A background thread compares the file's inode, size and modification time about every half
 * millisecond and publishes the count and time of changes through atomics. Read changes() before
 * triggering a write and pass it to waitForChange(), so a change that lands before the wait begins
 * still counts.
 */
#pragma once

#include "SteadyClock.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

// Notes, off the main thread, each time the history file is replaced.
class FileWatch
{
public:
    explicit FileWatch(const QString &path) : m_path(QFile::encodeName(path))
    {
        // Started in the constructor's body, when the atomics declared after m_thread are already
        // initialised.
        m_thread = std::thread([this] {
            struct stat last {};
            ::stat(m_path.constData(), &last);
            while (!m_stop) {
                struct stat now {};
                // A failed stat, as while the file is missing, counts as no change.
                if (::stat(m_path.constData(), &now) == 0
                    && (now.st_ino != last.st_ino || now.st_mtim.tv_nsec != last.st_mtim.tv_nsec
                        || now.st_mtim.tv_sec != last.st_mtim.tv_sec || now.st_size != last.st_size)) {
                    last = now;
                    // Stored before the count rises, so whoever sees the new count never reads an
                    // older change's time.
                    m_lastChange = nowNs();
                    ++m_changes;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~FileWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    int changes() const { return m_changes; }
    qint64 lastChange() const { return m_lastChange; }
    // Runs the event loop until the file changed after `changesBefore`; the time of that change, or -1.
    qint64 waitForChange(int changesBefore, int timeoutMs) const
    {
        if (!QTest::qWaitFor([&] { return m_changes > changesBefore; }, timeoutMs))
            return -1;
        return m_lastChange;
    }

private:
    QByteArray m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_changes{0};
    std::atomic<qint64> m_lastChange{0};
};
