// The quit of the account's file work tells a file that does not answer
// from a long write that goes on: a queue whose task completes no read or
// write for a while is given up, one whose task keeps reading or writing is
// waited for, and the other queue's work is done either way.
#include "AccountFileWork.h"
#include "FakeThreadIoMeter.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

class TestAccountFileWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theQuitGivesUpOnlyAQueueThatMakesNoProgress_data()
    {
        QTest::addColumn<bool>("progressing");
        QTest::newRow("a long write that goes on is waited for") << true;
        QTest::newRow("a read that does not return is given up") << false;
    }
    void theQuitGivesUpOnlyAQueueThatMakesNoProgress()
    {
        QFETCH(bool, progressing);
        QTemporaryDir dir;
        FakeThreadIoMeter meter;
        meter.count = 0;
        // Longer than the stall limit, well within the quit's.
        const auto taskTime = AccountFileWork::stallLimit + std::chrono::milliseconds(1500);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto release = std::make_shared<std::atomic<bool>>(false);
        bool otherReported = false;
        {
            AccountFileWork work(dir.path(), meter);
            work.post(AccountFileWork::Queue::qa, [finished, release, taskTime, &meter, progressing] {
                const auto end = std::chrono::steady_clock::now() + taskTime;
                while (!*release && (!progressing || std::chrono::steady_clock::now() < end)) {
                    if (progressing)
                        ++meter.count;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                *finished = true;
                return std::function<void()>();
            });
            work.post(AccountFileWork::Queue::history, [&otherReported] {
                return std::function<void()>([&otherReported] { otherReported = true; });
            });
            QElapsedTimer quitting;
            quitting.start();
            work.quit();
            QVERIFY(quitting.elapsed() < AccountFileWork::quitLimit.count() + 1000);
            QCOMPARE(finished->load(), progressing);
            QVERIFY(otherReported);
        }
        QCOMPARE(SerialTaskQueue::anyGivenUp(), !progressing);
        *release = true; // the held task ends on its own, after its queue went
        QTRY_VERIFY(finished->load());
    }
};

QTEST_GUILESS_MAIN(TestAccountFileWork)
#include "tst_accountfilework.moc"
