#include "TimeLimitedKeychain.h"

#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

// Shared with its thread, which may outlive the keychain while a call hangs.
struct TimeLimitedKeychain::Worker
{
    std::unique_ptr<Keychain> inner;
    std::mutex mutex;
    std::condition_variable wake;
    struct Job
    {
        std::function<void(Keychain &)> run;
        Clock::time_point queuedAt;
    };
    std::deque<Job> jobs;
    bool stopping = false;
    bool running = false;
    Clock::time_point runningSince;

    // Runs the queue until the keychain is gone and the queue is empty.
    static void loop(std::shared_ptr<Worker> self)
    {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->jobs.empty())
                return; // stopping
            Job job = std::move(self->jobs.front());
            self->jobs.pop_front();
            self->running = true;
            self->runningSince = job.queuedAt;
            lock.unlock();
            job.run(*self->inner);
            lock.lock();
            self->running = false;
        }
    }

    // With the mutex held: a call made longer ago than the bound has not
    // ended, whether it runs or still waits for the thread.
    bool overdue(int boundMs) const
    {
        const Clock::time_point limit = Clock::now() - std::chrono::milliseconds(boundMs);
        return (running && runningSince <= limit) || (!jobs.empty() && jobs.front().queuedAt <= limit);
    }

    void add(std::function<void(Keychain &)> run)
    {
        jobs.push_back({std::move(run), Clock::now()});
        wake.notify_one();
    }
};

TimeLimitedKeychain::TimeLimitedKeychain(std::unique_ptr<Keychain> inner, int boundMs, int asyncBoundMs)
    : m_worker(std::make_shared<Worker>()), m_boundMs(boundMs), m_asyncBoundMs(asyncBoundMs)
{
    m_worker->inner = std::move(inner);
    std::thread(&Worker::loop, m_worker).detach();
}

TimeLimitedKeychain::~TimeLimitedKeychain()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_one();
}

namespace {

// Queues `job` and waits for its result up to `boundMs`; `late` when it did
// not come in time, or at once when `waitIfOverdue` is false and an earlier
// call is overdue (the job stays queued unless `dropIfOverdue`).
template<typename Result, typename Worker>
Result runBounded(Worker &worker, int boundMs, std::function<Result(Keychain &)> job, Result late,
                  bool dropIfOverdue)
{
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    {
        std::lock_guard lock(worker.mutex);
        const bool overdue = worker.overdue(boundMs);
        if (overdue && dropIfOverdue)
            return late;
        worker.add([promise, job = std::move(job)](Keychain &k) { promise->set_value(job(k)); });
        if (overdue)
            return late;
    }
    if (future.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready)
        return future.get();
    return late;
}

} // namespace

std::optional<QByteArray> TimeLimitedKeychain::read(const QString &service, const QString &account)
{
    return runBounded<std::optional<QByteArray>>(
        *m_worker, m_boundMs, [service, account](Keychain &k) { return k.read(service, account); }, std::nullopt,
        true);
}

bool TimeLimitedKeychain::write(const QString &service, const QString &account, const QByteArray &secret)
{
    return runBounded<bool>(
        *m_worker, m_boundMs, [service, account, secret](Keychain &k) { return k.write(service, account, secret); },
        false, false);
}

bool TimeLimitedKeychain::remove(const QString &service, const QString &account)
{
    return runBounded<bool>(
        *m_worker, m_boundMs, [service, account](Keychain &k) { return k.remove(service, account); }, false, false);
}

void TimeLimitedKeychain::readAsync(const QString &service, const QString &account, QObject *context,
                                    std::function<void(std::optional<QByteArray>)> done)
{
    // Lives on this thread until the answer reaches it; only then is it deleted,
    // so the worker never posts to a deleted object.
    auto *relay = new QObject;
    auto delivered = std::make_shared<bool>(false);
    const QPointer<QObject> receiver(context);
    auto deliver = [receiver, delivered, done](const std::optional<QByteArray> &value) {
        if (std::exchange(*delivered, true) || !receiver)
            return;
        done(value);
    };
    QTimer::singleShot(m_asyncBoundMs, relay, [deliver] { deliver(std::nullopt); });
    std::lock_guard lock(m_worker->mutex);
    m_worker->add([relay, deliver, service, account](Keychain &k) {
        const std::optional<QByteArray> value = k.read(service, account);
        QMetaObject::invokeMethod(
            relay,
            [relay, deliver, value] {
                deliver(value);
                relay->deleteLater();
            },
            Qt::QueuedConnection);
    });
}
