#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs tasks one after another on a thread of its own, in the order they
// were posted. A task posted under a key replaces the task of that key that
// has not started yet, in its place in the queue: a newer save of a file
// makes an older one that nobody has written pointless.
class SerialTaskQueue
{
public:
    SerialTaskQueue() = default;
    // Runs what is queued, then ends the thread.
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue &) = delete;
    SerialTaskQueue &operator=(const SerialTaskQueue &) = delete;

    void post(std::function<void()> task, const QString &key = QString());
    // Nothing queued and nothing running.
    bool isIdle() const;
    // Blocks until the queue is idle.
    void waitForIdle();

private:
    struct Task
    {
        QString key;
        std::function<void()> run;
    };
    void runTasks();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread; // started by the first post
};
