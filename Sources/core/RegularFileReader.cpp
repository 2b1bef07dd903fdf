#include "RegularFileReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<QByteArray> fail(QString *error, const QString &description)
{
    if (error)
        *error = description;
    return std::nullopt;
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

std::optional<QByteArray> RegularFileReader::read(const QString &path, qint64 maxSize, QString *error)
{
    if (path.isEmpty())
        return fail(error, qt_error_string(ENOENT));
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return fail(error, qt_error_string(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(error, qt_error_string(errno));
    if (S_ISDIR(info.st_mode))
        return fail(error, qt_error_string(EISDIR));
    if (!S_ISREG(info.st_mode))
        return fail(error, QStringLiteral("Not a regular file"));
    if (maxSize >= 0 && info.st_size > maxSize)
        return fail(error, qt_error_string(EFBIG));

    // The size is the file's own, not a number read from it; a file that grows
    // meanwhile is read up to the size seen here.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(error, qt_error_string(errno));
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}
