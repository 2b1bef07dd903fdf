#include "FakeKeychain.h"
#include "TimeLimitedKeychain.h"

#include <QtTest>
#include <condition_variable>
#include <mutex>

namespace {

// A keychain whose calls hang until released, like a locked collection whose
// unlock prompt nobody answers. Shared with the keychain's thread.
struct HangingKeychain : Keychain
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int calls = 0;
        FakeKeychain items;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    template<typename F>
    auto pass(F f)
    {
        std::unique_lock lock(gate->mutex);
        ++gate->calls;
        gate->opened.wait(lock, [&] { return gate->open; });
        return f(gate->items);
    }
    std::optional<QByteArray> read(const QString &s, const QString &a) override
    {
        return pass([&](FakeKeychain &k) { return k.read(s, a); });
    }
    bool write(const QString &s, const QString &a, const QByteArray &v) override
    {
        return pass([&](FakeKeychain &k) { return k.write(s, a, v); });
    }
    bool remove(const QString &s, const QString &a) override
    {
        return pass([&](FakeKeychain &k) { return k.remove(s, a); });
    }
};

void setOpen(HangingKeychain::Gate &gate, bool open)
{
    {
        std::lock_guard lock(gate.mutex);
        gate.open = open;
    }
    gate.opened.notify_all();
}

int calls(HangingKeychain::Gate &gate)
{
    std::lock_guard lock(gate.mutex);
    return gate.calls;
}

std::optional<QByteArray> stored(HangingKeychain::Gate &gate)
{
    std::lock_guard lock(gate.mutex);
    const auto it = gate.items.items.constFind({"s", "a"});
    return it == gate.items.items.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

} // namespace

class TestTimeLimitedKeychain : public QObject
{
    Q_OBJECT

    // Made fresh for each test; its thread may outlive it while a call hangs.
    std::shared_ptr<HangingKeychain::Gate> gate;
    std::unique_ptr<TimeLimitedKeychain> keychain;

    void make(int boundMs, int asyncBoundMs = 30000)
    {
        auto inner = std::make_unique<HangingKeychain>();
        gate = inner->gate;
        keychain = std::make_unique<TimeLimitedKeychain>(std::move(inner), boundMs, asyncBoundMs);
    }

private Q_SLOTS:
    void cleanup()
    {
        keychain.reset();
        if (gate)
            setOpen(*gate, true); // lets a hanging call end
        gate.reset();
    }

    void answeredCallsPassThrough()
    {
        make(10000);
        setOpen(*gate, true);
        QVERIFY(keychain->write("s", "a", "token"));
        QCOMPARE(keychain->read("s", "a"), QByteArray("token"));
        QVERIFY(keychain->remove("s", "a"));
        QCOMPARE(keychain->read("s", "a"), std::nullopt);
    }

    // A hanging read gives none; while it hangs, reads give none without
    // asking again, and writes and removals wait their turn instead of being lost.
    void hangingKeychain()
    {
        make(200);
        {
            std::lock_guard lock(gate->mutex);
            gate->items.items.insert({"s", "a"}, "old");
        }
        QCOMPARE(keychain->read("s", "a"), std::nullopt);
        QCOMPARE(calls(*gate), 1);
        QCOMPARE(keychain->read("s", "a"), std::nullopt); // overdue: not queued
        QVERIFY(!keychain->write("s", "a", "new"));     // queued, reported as not done
        QCOMPARE(stored(*gate), QByteArray("old"));     // nothing deleted meanwhile
        setOpen(*gate, true);
        QTRY_COMPARE(calls(*gate), 2); // the first read, then the write; the second read was never asked
        QCOMPARE(stored(*gate), QByteArray("new"));
        QCOMPARE(keychain->read("s", "a"), QByteArray("new"));
    }

    void queuedCallsKeepTheirOrder()
    {
        make(200);
        QCOMPARE(keychain->read("s", "a"), std::nullopt);
        QVERIFY(!keychain->write("s", "a", "token"));
        QVERIFY(!keychain->remove("s", "a"));
        setOpen(*gate, true);
        QTRY_COMPARE(calls(*gate), 3);
        QCOMPARE(stored(*gate), std::nullopt);
    }

    void asyncRead_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("contextStays");
        QTest::newRow("answered") << true << true;
        QTest::newRow("never answered") << false << true;
        QTest::newRow("receiver gone") << true << false;
    }
    // The caller's thread goes on running while the read waits.
    void asyncRead()
    {
        QFETCH(bool, answers);
        QFETCH(bool, contextStays);
        make(100, 3000); // long enough that a loaded machine still answers within it
        {
            std::lock_guard lock(gate->mutex);
            gate->items.items.insert({"s", "a"}, "token");
        }
        auto context = std::make_unique<QObject>();
        QList<std::optional<QByteArray>> delivered;
        keychain->readAsync("s", "a", context.get(), [&](std::optional<QByteArray> v) { delivered.append(v); });
        QVERIFY(delivered.isEmpty()); // never from inside the call
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(delivered.isEmpty());
        if (!contextStays)
            context.reset();
        if (answers)
            setOpen(*gate, true);
        QTest::qWait(3500); // past the bound
        if (!contextStays)
            QCOMPARE(delivered.size(), 0);
        else if (answers)
            QCOMPARE(delivered, (QList<std::optional<QByteArray>>{QByteArray("token")}));
        else
            QCOMPARE(delivered, (QList<std::optional<QByteArray>>{std::nullopt}));
        // An answer after the bound is not delivered a second time.
        setOpen(*gate, true);
        QTest::qWait(100);
        QVERIFY(delivered.size() <= 1);
    }

    // Going away never waits for a call that hangs.
    void destroyedWhileACallHangs()
    {
        make(100);
        QCOMPARE(keychain->read("s", "a"), std::nullopt);
        keychain->readAsync("s", "a", this, [](std::optional<QByteArray>) {});
        keychain.reset();
        setOpen(*gate, true);
        QTRY_COMPARE(calls(*gate), 2);
    }
};

QTEST_GUILESS_MAIN(TestTimeLimitedKeychain)
#include "tst_timelimitedkeychain.moc"
