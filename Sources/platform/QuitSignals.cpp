#include "QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};
// Read by the handler: a lock-free atomic is safe to touch there.
std::atomic<int> handlerFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, quitSignals.size()> previousActions;
std::array<bool, quitSignals.size()> handled{};

extern "C" void onQuitSignal(int)
{
    const int savedErrno = errno;
    const int fd = handlerFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: the byte is not needed.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    if (handlerFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    handlerFd.store(m_writeFd);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // other threads' reads and writes go on
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        // A signal ignored at start stays ignored: that is how nohup and a
        // script's background job ask to outlive the terminal or Ctrl+C.
        // SIGTERM is the session's end and always quits.
        ::sigaction(quitSignals[i], nullptr, &previousActions[i]);
        handled[i] = quitSignals[i] == SIGTERM || previousActions[i].sa_handler != SIG_IGN;
        if (handled[i])
            ::sigaction(quitSignals[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        if (handled[i])
            ::sigaction(quitSignals[i], &previousActions[i], nullptr);
    }
    handlerFd.store(-1);
    delete m_notifier; // before its descriptor closes
    ::close(m_writeFd);
    ::close(m_readFd);
}

void QuitSignals::drain()
{
    char bytes[64];
    while (::read(m_readFd, bytes, sizeof bytes) > 0) {
    }
    Q_EMIT received();
}
