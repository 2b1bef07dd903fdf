/*
 * Runs the reading and writing of account files on two serial queues and brings the results back
 * to the main thread. A task passed to post() does its file work on its queue and returns a
 * function, which the reporter then runs on the main thread; that function may post further tasks.
 * For this reason flush() and quit() alternate between waiting for the queues and delivering
 * reports until neither has anything left.
 */
#include "AccountFileWork.h"

#include "AtomicFile.h"
#include "MainThreadReporter.h"
#include "ThreadIoMeter.h"

#include <future>
#include <thread>

AccountFileWork::AccountFileWork(const QString &dataLocation) : AccountFileWork(dataLocation, ThreadIoMeter::system())
{
}

AccountFileWork::AccountFileWork(const QString &dataLocation, ThreadIoMeter &meter)
    : m_historyFiles(std::make_shared<AccountFiles>(dataLocation)),
      m_qaFiles(std::make_shared<AccountFiles>(dataLocation)),
      m_reporter(std::make_shared<MainThreadReporter>()),
      m_historyQueue(meter),
      m_qaQueue(meter)
{
}

AccountFileWork::~AccountFileWork()
{
    quit();
}

void AccountFileWork::post(Queue which, Task task, const QString &key)
{
    if (m_quit)
        return;
    // The task holds the reporter itself and not this object, so a task that is still running
    // after a quit has something valid to post to.
    queue(which).post(
        [task = std::move(task), reporter = m_reporter] {
            if (std::function<void()> report = task())
                reporter->post(std::move(report));
        },
        key);
}

QString AccountFileWork::recordPath(const AccountFiles &files, const QUuid &account)
{
    return files.accountPath(account) + QLatin1Char('/') + UnconfirmedChanges::fileName();
}

void AccountFileWork::load(const QUuid &account, std::function<void(HistoryLoad &)> historyLoaded,
                           std::function<void(QAList::Loaded &)> qaLoaded)
{
    // The Q&A list is read once the older version's files are in place;
    // were the migration's task dropped, the promise breaks and it goes on.
    auto migrated = std::make_shared<std::promise<void>>();
    std::shared_future<void> migration = migrated->get_future().share();
    post(Queue::history,
         [files = m_historyFiles, account, migrated, done = std::move(historyLoaded)]() -> std::function<void()> {
             // What saves left that the program did not live to finish goes
             // first, each on its file's queue, where no save of it runs now.
             AtomicFile::removeLeftovers(files->rootPath(), {AccountFiles::markerFileName()});
             AtomicFile::removeLeftovers(files->accountPath(account),
                                         {AccountFiles::historyFileName(), UnconfirmedChanges::fileName()});
             files->migrateLegacyDataIfNeeded(account);
             migrated->set_value();
             // Held by a shared pointer, because std::function copies what it captures: copies of
             // the report then share one result, which the receiver may change.
             auto loaded = std::make_shared<HistoryLoad>();
             loaded->account = account;
             loaded->history = files->loadHistory(account);
             loaded->historyUnread = files->historyUnread(account);
             loaded->recordPath = recordPath(*files, account);
             loaded->record = UnconfirmedChanges::read(loaded->recordPath);
             return [done, loaded] { done(*loaded); };
         });
    post(Queue::qa, [files = m_qaFiles, account, migration, done = std::move(qaLoaded)]() -> std::function<void()> {
        // wait() returns for a broken promise as well, where get() would throw. The history task
        // owns the promise, so dropping that task lets this one go on.
        migration.wait();
        AtomicFile::removeLeftovers(files->accountPath(account), {AccountFiles::qaFileName()});
        auto loaded = std::make_shared<QAList::Loaded>(QAList::read(*files, account));
        return [done, loaded] { done(*loaded); };
    });
}

void AccountFileWork::flush()
{
    if (m_quit)
        return;
    // A delivered report may post a new task, such as a save, which makes a queue busy again;
    // hence the repeat. Nothing here limits the time.
    do {
        m_historyQueue.waitForIdle();
        m_qaQueue.waitForIdle();
        m_reporter->deliverPosted();
    } while (!m_historyQueue.isIdle() || !m_qaQueue.isIdle() || m_reporter->hasPending());
}

void AccountFileWork::quit()
{
    if (m_quit)
        return;
    using Clock = SerialTaskQueue::Clock;
    const Clock::time_point deadline = Clock::now() + quitLimit;
    SerialTaskQueue *const queues[] = {&m_historyQueue, &m_qaQueue};
    bool givenUp[] = {false, false};
    for (;;) {
        m_reporter->deliverPosted();
        bool busy = false;
        for (int i = 0; i < 2; ++i) {
            if (givenUp[i] || queues[i]->isIdle())
                continue;
            const std::optional<Clock::duration> stalled = queues[i]->stalledFor();
            // A task without a read or write for 3 s loses its queue at once, even with 5 s left
            // until the deadline; one that keeps moving has the full 8 s.
            if (Clock::now() >= deadline || (stalled && *stalled >= stallLimit)) {
                queues[i]->giveUp();
                givenUp[i] = true;
                continue;
            }
            busy = true;
        }
        if (!busy && !m_reporter->hasPending())
            break;
        for (int i = 0; i < 2; ++i) {
            // Waiting in slices of 50 ms lets the loop deliver reports and look for stalls in
            // between.
            if (!givenUp[i])
                queues[i]->waitForIdleUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
        }
    }
    // Set only now, since post() refuses work from here on and the reports delivered above may
    // still have had saves to queue.
    m_quit = true;
    m_reporter->cut();
}

void AccountFileWork::runForTesting(Queue which, std::function<void()> task)
{
    queue(which).post(std::move(task));
}
