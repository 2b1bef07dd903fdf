#pragma once

#include "Keychain.h"

#include <memory>

// Runs the calls of another keychain on a thread of its own and waits for
// each at most a short bound, so a keychain that does not answer (a locked
// collection whose unlock prompt nobody answers) never freezes the caller.
//
// A read not answered in time gives none ("no token now"); a write or
// removal not answered in time reports failure but stays queued and is
// carried out once the keychain answers, in the order the calls were made.
// While a call is overdue, later calls do not wait at all: reads give none
// at once, writes and removals are queued. Nothing is ever deleted because
// of a time-out.
class TimeLimitedKeychain : public Keychain
{
public:
    explicit TimeLimitedKeychain(std::unique_ptr<Keychain> inner, int boundMs = 1500, int asyncBoundMs = 30000);
    // Never waits for a call that hangs: its thread is left to end by itself.
    ~TimeLimitedKeychain() override;

    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QByteArray &secret) override;
    bool remove(const QString &service, const QString &account) override;
    // Waits without blocking, up to the longer asynchronous bound (time for
    // the user to answer an unlock prompt), then delivers none.
    void readAsync(const QString &service, const QString &account, QObject *context,
                   std::function<void(std::optional<QByteArray>)> done) override;

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    const int m_boundMs;
    const int m_asyncBoundMs;
};
