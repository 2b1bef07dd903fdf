#include "RegularFileReader.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Reads [offset, offset + size) of the file into `out`; how many bytes
// arrived (fewer when the file ended early), or -1 with errno set.
qsizetype readRange(int fd, char *out, qint64 offset, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// A large file is read in slices on several threads. Each thread first
// writes to its slice's pages: the page faults of a fresh buffer are then
// taken side by side, not one after another on the first read, which on
// some virtual machines costs more than reading the file itself.
qsizetype readInSlices(int fd, char *out, qsizetype size, int *error)
{
    constexpr qsizetype page = 4096;
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    const qsizetype slice = (size / threads + page - 1) / page * page;
    struct Slice
    {
        qsizetype start = 0;
        qsizetype size = 0;
        qsizetype done = 0;
        int error = 0;
    };
    std::vector<Slice> slices;
    for (qsizetype start = 0; start < size; start += slice)
        slices.push_back({start, std::min(slice, size - start)});
    QThreadPool pool;
    pool.setMaxThreadCount(int(slices.size()));
    for (Slice &s : slices) {
        pool.start([&s, fd, out] {
            for (qsizetype at = 0; at < s.size; at += page)
                out[s.start + at] = 0;
            s.done = readRange(fd, out + s.start, s.start, s.size);
            s.error = s.done < 0 ? errno : 0;
        });
    }
    pool.waitForDone();
    // Like one read from the front: the bytes up to the first slice that
    // failed or came up short (the file shrank meanwhile).
    qsizetype done = 0;
    for (const Slice &s : slices) {
        if (s.done < 0) {
            *error = s.error;
            return -1;
        }
        done = s.start + s.done;
        if (s.done < s.size)
            break;
    }
    return done;
}

// A descriptor of a regular file at `path`, or -1 with `failure` set.
int openRegular(const QString &path, Failure *failure, struct stat &info)
{
    if (path.isEmpty()) {
        fail(failure, Failure::missing);
        return -1;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        fail(failure, failureOf(errno));
        return -1;
    }
    const auto refuse = [&](Failure why) {
        fail(failure, why);
        return -1;
    };
    if (::fstat(fd.get(), &info) != 0)
        return refuse(failureOf(errno));
    if (S_ISDIR(info.st_mode))
        return refuse(Failure::directory);
    if (!S_ISREG(info.st_mode))
        return refuse(Failure::notRegular);
    return fd.release();
}

} // namespace

std::unique_ptr<QFile> RegularFileReader::open(const QString &path, Failure *failure, FileIdentity *identity)
{
    struct stat info {};
    const int fd = openRegular(path, failure, info);
    if (fd < 0)
        return nullptr;
    if (identity)
        *identity = FileIdentity::of(info);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(failure, Failure::other);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> RegularFileReader::read(const QString &path, qint64 maxSize, Failure *failure)
{
    struct stat info {};
    const FileDescriptor fd(openRegular(path, failure, info));
    if (fd.get() < 0)
        return std::nullopt;
    if (maxSize >= 0 && info.st_size > maxSize)
        return fail(failure, Failure::tooLarge);

    // The size is the file's own, not a number read from it; a file that grows
    // meanwhile is read up to the size seen here.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    constexpr qsizetype sliceThreshold = qsizetype(8) * 1024 * 1024;
    int error = 0;
    qsizetype done = 0;
    if (bytes.size() >= sliceThreshold) {
        done = readInSlices(fd.get(), bytes.data(), bytes.size(), &error);
    } else {
        done = readRange(fd.get(), bytes.data(), 0, bytes.size());
        error = errno;
    }
    if (done < 0)
        return fail(failure, failureOf(error));
    bytes.truncate(done);
    return bytes;
}

QString RegularFileReader::failureText(Failure failure)
{
    switch (failure) {
    case Failure::missing:
        return QStringLiteral("文件不存在");
    case Failure::denied:
        return QStringLiteral("没有读取该文件的权限");
    case Failure::directory:
        return QStringLiteral("选择的是文件夹，不是文件");
    case Failure::notRegular:
        return QStringLiteral("不是普通文件");
    case Failure::tooLarge:
        return QStringLiteral("文件太大");
    case Failure::other:
        break;
    }
    return QStringLiteral("无法读取该文件");
}
