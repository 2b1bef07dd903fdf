/*
 * Sums a thread's completed I/O from its procfs counters. The total mixes bytes with calls, so it
 * has no unit: what tells something is whether it changes between two readings.
 */
#include "ThreadIoMeter.h"

#include <QByteArray>
#include <QList>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class ProcThreadIoMeter : public ThreadIoMeter
{
public:
    // The kernel's id for the calling thread, which names its folder under /proc/self/task.
    qint64 currentThread() const override { return qint64(::syscall(SYS_gettid)); }

    std::optional<quint64> ioCount(qint64 thread) const override
    {
        // procfs answers without touching the disk the thread waits on.
        const QByteArray path = "/proc/self/task/" + QByteArray::number(thread) + "/io";
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            return std::nullopt;
        // rchar, wchar, syscr, syscw: bytes and calls that completed.
        quint64 total = 0;
        bool any = false;
        for (const QByteArray &line : QByteArray(buffer, int(n)).split('\n')) {
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon);
            if (key != "rchar" && key != "wchar" && key != "syscr" && key != "syscw")
                continue;
            bool ok = false;
            // "rchar: 4096" has its colon at 5, so " 4096" is trimmed and adds 4096. Text that
            // does not parse adds 0.
            total += line.mid(colon + 1).trimmed().toULongLong(&ok);
            any = any || ok;
        }
        // Without one readable counter the answer is empty, not 0, which would pass for a real
        // count.
        if (!any)
            return std::nullopt;
        return total;
    }
};

} // namespace

ThreadIoMeter &ThreadIoMeter::system()
{
    static ProcThreadIoMeter meter;
    return meter;
}
