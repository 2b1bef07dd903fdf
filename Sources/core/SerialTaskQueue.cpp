#include "SerialTaskQueue.h"

#include <algorithm>

SerialTaskQueue::~SerialTaskQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialTaskQueue::post(std::function<void()> task, const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        const auto queued = key.isEmpty() ? m_tasks.end()
                                          : std::find_if(m_tasks.begin(), m_tasks.end(),
                                                         [&](const Task &t) { return t.key == key; });
        if (queued != m_tasks.end())
            queued->run = std::move(task);
        else
            m_tasks.push_back({key, std::move(task)});
        if (!m_thread.joinable())
            m_thread = std::thread(&SerialTaskQueue::runTasks, this);
    }
    m_changed.notify_all();
}

bool SerialTaskQueue::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.empty() && !m_running;
}

void SerialTaskQueue::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void SerialTaskQueue::runTasks()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty())
            return; // stopping, and everything has run
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        lock.unlock();
        task.run();
        task.run = nullptr; // what it holds goes here, off the caller's thread
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
