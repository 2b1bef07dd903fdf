#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Hands what workers come to over to the main thread, for as long as its
// owner wants it: once cut(), a report not yet delivered, and every later
// one, is dropped. A worker that outlives its owner (a read that returns
// after the quit) so never runs the owner's code. Made on the main thread.
class MainThreadReporter
{
public:
    MainThreadReporter();
    ~MainThreadReporter();

    // From any thread; runs `report` on the main thread, queued.
    void post(std::function<void()> report);
    // Main thread: runs the reports posted so far.
    void deliverPosted();
    // Posted and not yet delivered.
    bool hasPending() const { return m_pending.load() > 0; }
    // Main thread.
    void cut();

private:
    std::mutex m_mutex;
    QObject *m_receiver; // lives on the main thread; gone once cut
    std::atomic<int> m_pending{0};
};
