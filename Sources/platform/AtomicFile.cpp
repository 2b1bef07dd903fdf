#include "AtomicFile.h"

#include "FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray saveMark = QByteArrayLiteral(".mirelo-save-");
constexpr int randomLength = 8;
constexpr int maxNameBytes = 255;

// ".<name>.mirelo-save-": what the temporary files of `fileName` begin with.
QByteArray temporaryPrefix(const QByteArray &fileName)
{
    return '.' + fileName + saveMark;
}

bool isRandomPart(QByteArrayView part)
{
    return part.size() == randomLength && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

QByteArray randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray part(randomLength, Qt::Uninitialized);
    for (char &c : part)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return part;
}

// A temporary name for `fileName` within the system's limit: a long name is
// cut (at a character's start), so such a file can still be written.
QByteArray temporaryName(QByteArray fileName)
{
    const qsizetype room = maxNameBytes - temporaryPrefix({}).size() - randomLength;
    if (fileName.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(fileName.at(cut)) & 0xC0) == 0x80)
            --cut;
        fileName.truncate(cut);
    }
    return temporaryPrefix(fileName) + randomPart();
}

// Where a write of `path` goes: through links, to the file they lead to.
QString linkedFile(const QString &path)
{
    QFileInfo info(path);
    int depth = 128;
    while (--depth && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Passes what is written on to the file in pieces of some size, and every
// few megabytes has the system start putting it on the disk, so the sync
// before the rename finds little left to write.
class WritebackDevice : public QIODevice
{
public:
    explicit WritebackDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    // Writes what is still held here; false when that failed.
    bool flushPending()
    {
        if (m_pending.isEmpty())
            return true;
        const bool written = put(m_pending.constData(), m_pending.size());
        m_pending.clear();
        return written;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_pending.size() + size > pieceBytes && !flushPending())
            return -1;
        if (size >= pieceBytes)
            return put(data, size) ? size : -1;
        m_pending.append(data, size);
        return size;
    }

private:
    bool put(const char *data, qint64 size)
    {
        if (!writeAll(m_fd, data, size)) {
            setErrorString(qt_error_string(errno));
            return false;
        }
        m_written += size;
        if (m_written - m_syncedTo >= writebackBytes) {
            // Only a hint: the sync at the commit is what counts.
            ::sync_file_range(m_fd, m_syncedTo, m_written - m_syncedTo, SYNC_FILE_RANGE_WRITE);
            m_syncedTo = m_written;
        }
        return true;
    }

    static constexpr qint64 pieceBytes = qint64(64) << 10;
    static constexpr qint64 writebackBytes = qint64(4) << 20;
    const int m_fd;
    QByteArray m_pending;
    qint64 m_written = 0;
    qint64 m_syncedTo = 0;
};

// The temporary file of one write, removed unless it took the file's place.
class TemporaryFile
{
public:
    // Made anew (never one that is there already) in `folder`, with `mode`
    // (less the umask).
    TemporaryFile(const QString &folder, const QByteArray &fileName, mode_t mode)
    {
        const QByteArray in = QFile::encodeName(folder) + '/';
        for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
            m_path = in + temporaryName(fileName);
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd < 0 && errno != EEXIST && errno != EINTR)
                break;
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && m_fd != -1)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return m_fd; }

    // On the disk, then in the file's place.
    bool commit(const QByteArray &path)
    {
        const int fd = std::exchange(m_fd, -2); // closed, but still to be removed on failure
        if (::fsync(fd) != 0) {
            ::close(fd);
            return false;
        }
        if (::close(fd) != 0)
            return false;
        m_committed = ::rename(m_path.constData(), path.constData()) == 0;
        return m_committed;
    }

private:
    QByteArray m_path;
    int m_fd = -1; // -2 once closed
    bool m_committed = false;
};

} // namespace

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes, Access access)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, access);
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, Access access, FileIdentity *written)
{
    const QString target = linkedFile(path);
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(nativeTarget.constData(), &old) == 0;
    if (exists && (S_ISDIR(old.st_mode) || ::access(nativeTarget.constData(), W_OK) != 0))
        return false;
    const QFileInfo info(target);
    // A file that is there keeps its mode: until it is given, the content is the owner's only.
    TemporaryFile file(info.path(), QFile::encodeName(info.fileName()),
                       exists || access == Access::OwnerOnly ? 0600 : 0666);
    if (file.fd() < 0)
        return false;
    if (access == Access::OwnerOnly) {
        if (::fchmod(file.fd(), 0600) != 0)
            return false;
    } else if (exists) {
        ::fchmod(file.fd(), old.st_mode & 0777);
    }
    WritebackDevice device(file.fd());
    if (!fill(device) || !device.flushPending())
        return false;
    if (written) {
        // Taken once everything is written: the rename keeps the inode and the time.
        const std::optional<FileIdentity> identity = FileIdentity::of(file.fd());
        if (!identity)
            return false;
        *written = *identity;
    }
    return file.commit(nativeTarget);
}

void removeLeftovers(const QString &folder, const QStringList &fileNames)
{
    QList<QByteArray> prefixes;
    for (const QString &name : fileNames)
        prefixes.append(temporaryPrefix(QFile::encodeName(name)));
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR *entries = ::fdopendir(folderFd);
    if (!entries) {
        ::close(folderFd);
        return;
    }
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (std::any_of(prefixes.cbegin(), prefixes.cend(), [&name](const QByteArray &prefix) {
                return name.startsWith(prefix) && isRandomPart(QByteArrayView(name).sliced(prefix.size()));
            }))
            found.append(name);
    }
    // Not through a link, nor a folder, nor anyone else's: only what a write here made.
    for (const QByteArray &name : std::as_const(found)) {
        struct stat info {};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid())
            ::unlinkat(folderFd, name.constData(), 0);
    }
    ::closedir(entries); // closes folderFd too
}

bool makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // Not through a link: the mode belongs to our folder, not to wherever it points.
    if (!info.isSymLink())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace AtomicFile
