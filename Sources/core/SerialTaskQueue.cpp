/*
 * Runs posted closures one at a time on a thread that the first post() starts. post() fills a
 * deque in State and runTasks() empties it, with one mutex guarding both sides and the closures
 * running outside it. State is shared with the thread, so it survives a queue destroyed while a
 * task hangs. stalledFor() shows that a task is stuck, and giveUp() decides whether the destructor
 * joins or detaches.
 */
#include "SerialTaskQueue.h"

#include "ThreadIoMeter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Set by any queue's giveUp() and never cleared; atomic because no single queue's mutex covers it.
std::atomic<bool> givenUp{false};
}

struct SerialTaskQueue::State
{
    struct Task
    {
        QString key;
        std::function<void()> run;
    };

    // Nothing queued and nothing running; under the mutex.
    bool idle() const { return tasks.empty() && !running; }

    std::mutex mutex;
    // Serves the worker and the idle waiters alike, hence notify_all: waking just one could pick
    // the wrong side.
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool running = false;
    bool stopping = false;
    bool givenUp = false;
    std::thread thread; // started by the first post
    std::optional<qint64> threadId; // as the meter knows it
    quint64 task = 0; // counts the tasks started
    // The last I/O count seen, of which task, and when it was seen to change.
    std::optional<quint64> lastCount;
    quint64 lastCountTask = 0;
    Clock::time_point lastProgress;
};

SerialTaskQueue::SerialTaskQueue(ThreadIoMeter &meter) : m_meter(meter), m_state(std::make_shared<State>()) {}

SerialTaskQueue::~SerialTaskQueue()
{
    // Moved out so the join happens without the mutex, which the worker needs to finish its tasks.
    std::thread thread;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        thread = std::move(m_state->thread);
    }
    m_state->changed.notify_all();
    if (!thread.joinable())
        return;
    if (m_state->givenUp)
        thread.detach();
    else
        thread.join();
}

void SerialTaskQueue::post(std::function<void()> task, const QString &key)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->givenUp)
            return;
        // A running task has already left the deque, so posting its key again queues a new run.
        // With A, B waiting, a new A still runs before B.
        const auto queued = key.isEmpty() ? m_state->tasks.end()
                                          : std::find_if(m_state->tasks.begin(), m_state->tasks.end(),
                                                         [&](const State::Task &t) { return t.key == key; });
        if (queued != m_state->tasks.end())
            queued->run = std::move(task);
        else
            m_state->tasks.push_back({key, std::move(task)});
        if (!m_state->thread.joinable()) {
            ThreadIoMeter *meter = &m_meter;
            // The thread holds the state itself and not this, which may be gone before it ends.
            std::shared_ptr<State> state = m_state;
            m_state->thread = std::thread([meter, state] {
                {
                    std::lock_guard lock(state->mutex);
                    state->threadId = meter->currentThread();
                }
                runTasks(state);
            });
        }
    }
    m_state->changed.notify_all();
}

bool SerialTaskQueue::isIdle() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->idle();
}

void SerialTaskQueue::waitForIdle()
{
    std::unique_lock lock(m_state->mutex);
    // A task must not call this on its own queue: running stays true until it returns, so the wait
    // would never end.
    m_state->changed.wait(lock, [this] { return m_state->idle(); });
}

bool SerialTaskQueue::waitForIdleUntil(Clock::time_point deadline)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_until(lock, deadline, [this] { return m_state->idle(); });
}

std::optional<SerialTaskQueue::Clock::duration> SerialTaskQueue::stalledFor()
{
    std::optional<qint64> thread;
    quint64 task = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->running)
            return std::nullopt;
        thread = m_state->threadId;
        task = m_state->task;
    }
    if (!thread)
        return std::nullopt;
    // Read outside the lock: the meter never waits on the thread it measures.
    const std::optional<quint64> count = m_meter.ioCount(*thread);
    if (!count)
        return std::nullopt;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_state->mutex);
    // Progress is noticed only when this is called: a count of 40 seen at 10 s and again at 13 s
    // gives 3 s, and 41 at 14 s gives zero. Comparing the task number too gives a new task a fresh
    // start even at an equal count.
    if (task != m_state->lastCountTask || count != m_state->lastCount) {
        m_state->lastCountTask = task;
        m_state->lastCount = count;
        m_state->lastProgress = now;
    }
    return now - m_state->lastProgress;
}

void SerialTaskQueue::giveUp()
{
    // Declared outside the lock's scope so the dropped closures are destroyed after the mutex is
    // released.
    std::deque<State::Task> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->idle())
            return;
        m_state->givenUp = true;
        dropped.swap(m_state->tasks);
    }
    givenUp = true;
    m_state->changed.notify_all();
}

bool SerialTaskQueue::anyGivenUp()
{
    return givenUp;
}

void SerialTaskQueue::runTasks(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        // Stopping does not end the loop while tasks remain; they run first.
        state->changed.wait(lock, [&] { return !state->tasks.empty() || state->stopping; });
        if (state->tasks.empty())
            return; // stopping, and everything has run (or was dropped)
        State::Task task = std::move(state->tasks.front());
        state->tasks.pop_front();
        state->running = true;
        ++state->task;
        lock.unlock();
        task.run();
        task.run = nullptr; // what it holds goes here, off the caller's thread
        lock.lock();
        // Cleared only after the closure is gone, so an idle queue holds nothing of its tasks.
        state->running = false;
        state->changed.notify_all();
    }
}
