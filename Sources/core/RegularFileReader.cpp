#include "RegularFileReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Failure = RegularFileReader::Failure;

std::optional<QByteArray> fail(Failure *failure, Failure why)
{
    if (failure)
        *failure = why;
    return std::nullopt;
}

Failure failureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return Failure::missing;
    case EACCES:
    case EPERM:
        return Failure::denied;
    case EISDIR:
        return Failure::directory;
    case EFBIG:
    case EOVERFLOW:
        return Failure::tooLarge;
    case ENXIO:
    case ENODEV:
        return Failure::notRegular;
    default:
        return Failure::other;
    }
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<QByteArray> RegularFileReader::read(const QString &path, qint64 maxSize, Failure *failure)
{
    if (path.isEmpty())
        return fail(failure, Failure::missing);
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return fail(failure, failureOf(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(failure, failureOf(errno));
    if (S_ISDIR(info.st_mode))
        return fail(failure, Failure::directory);
    if (!S_ISREG(info.st_mode))
        return fail(failure, Failure::notRegular);
    if (maxSize >= 0 && info.st_size > maxSize)
        return fail(failure, Failure::tooLarge);

    // The size is the file's own, not a number read from it; a file that grows
    // meanwhile is read up to the size seen here.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(failure, failureOf(errno));
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}
