#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ThreadIoMeter;

// Runs tasks one after another on a thread of its own, in the order they
// were posted. A task posted under a key replaces the task of that key that
// has not started yet, in its place in the queue: a newer save of a file
// makes an older one that nobody has written pointless.
//
// A queue whose task never returns (a read of a disk that stops answering)
// can be given up: its thread is left to end by itself, whenever the task
// returns, without running anything queued after it. What the tasks hold
// must therefore stay valid on its own (shared, not borrowed).
class SerialTaskQueue
{
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialTaskQueue(ThreadIoMeter &meter);
    // Runs what is queued, then ends the thread; after giveUp() only lets go.
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue &) = delete;
    SerialTaskQueue &operator=(const SerialTaskQueue &) = delete;

    void post(std::function<void()> task, const QString &key = QString());
    // Nothing queued and nothing running.
    bool isIdle() const;
    // Blocks until the queue is idle.
    void waitForIdle();
    // The same, up to `deadline`; whether it is idle.
    bool waitForIdleUntil(Clock::time_point deadline);
    // How long the running task has gone without completing a read or a
    // write (none while idle, or when the system does not tell).
    std::optional<Clock::duration> stalledFor();
    // Drops what is queued and leaves the running task's thread to end by itself.
    void giveUp();

    // Whether any queue of the process was given up: a thread may still
    // be inside a call that does not return, so the process should end
    // without waiting for its threads.
    static bool anyGivenUp();

private:
    struct State;
    static void runTasks(std::shared_ptr<State> state);

    ThreadIoMeter &m_meter;
    std::shared_ptr<State> m_state; // shared with the thread, which may outlive the queue
};
