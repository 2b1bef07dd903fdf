#pragma once

#include "AccountFiles.h"
#include "ClipboardItem.h"
#include "QAList.h"
#include "SerialTaskQueue.h"
#include "UnconfirmedChanges.h"

#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>

class MainThreadReporter;
class ThreadIoMeter;

// Where and when the account's data files are read and written: never on
// the main thread, so a disk that stops answering never holds the window.
// The history file and the record of unconfirmed changes share one queue
// (a record is always written before the history it covers), the Q&A list
// has its own: a read that does not return holds up only its own file.
// What a task comes to is handed to the main thread, as long as this
// lives. Each queue has its own AccountFiles (what they keep is per file),
// shared with its tasks, so a task left running at the quit keeps it.
class AccountFileWork
{
public:
    enum class Queue { history, qa };
    // Runs on a file thread; gives what follows on the main thread (may be empty).
    using Task = std::function<std::function<void()>()>;

    // A quit waits this long at most for the files...
    static constexpr std::chrono::milliseconds quitLimit{8000};
    // ...and gives up sooner a queue whose task made no read or write for this long.
    static constexpr std::chrono::milliseconds stallLimit{3000};

    explicit AccountFileWork(const QString &dataLocation);
    AccountFileWork(const QString &dataLocation, ThreadIoMeter &meter);
    // quit() when it was not called.
    ~AccountFileWork();

    const std::shared_ptr<AccountFiles> &historyFiles() const { return m_historyFiles; }
    const std::shared_ptr<AccountFiles> &qaFiles() const { return m_qaFiles; }
    // The account's record of unconfirmed changes; makes its folder, so on a file thread.
    static QString recordPath(const AccountFiles &files, const QUuid &account);

    // After what is queued there; a task under a key replaces the one of
    // that key still waiting.
    void post(Queue queue, Task task, const QString &key = QString()); // nothing after quit()

    struct HistoryLoad
    {
        QUuid account;
        AccountFiles::Loaded<ClipboardItem> history;
        bool historyUnread = false; // left in place: saves try it again
        QString recordPath;
        UnconfirmedChanges::Record record;
    };
    // Removes what saves left that the program did not live to finish,
    // migrates the older version's files, then reads the account's history
    // with its record, and its Q&A list, each on its own queue; each result
    // goes to its function on the main thread.
    void load(const QUuid &account, std::function<void(HistoryLoad &)> historyLoaded,
              std::function<void(QAList::Loaded &)> qaLoaded);

    // Waits until both queues are idle and what they came to, and what that
    // asked for in turn, is handed over.
    void flush();
    // The same, bounded by quitLimit: a queue that does not come to an end
    // (stalled for stallLimit, or past quitLimit) is given up. Then nothing
    // more is handed over.
    void quit();

    // A test holds a queue with it.
    void runForTesting(Queue queue, std::function<void()> task);

private:
    SerialTaskQueue &queue(Queue which) { return which == Queue::history ? m_historyQueue : m_qaQueue; }

    std::shared_ptr<AccountFiles> m_historyFiles;
    std::shared_ptr<AccountFiles> m_qaFiles;
    std::shared_ptr<MainThreadReporter> m_reporter;
    SerialTaskQueue m_historyQueue;
    SerialTaskQueue m_qaQueue;
    bool m_quit = false;
};
