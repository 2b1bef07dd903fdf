#include "AtomicFile.h"

#include "FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>

namespace {

// Passes what is written on to the file, and every few megabytes has the
// system start putting it on the disk, so the sync before the rename finds
// little left to write.
class WritebackDevice : public QIODevice
{
public:
    explicit WritebackDevice(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 written = m_file.write(data, size);
        if (written < 0) {
            setErrorString(m_file.errorString());
            return written;
        }
        m_unsynced += written;
        if (m_unsynced >= writebackBytes && m_file.flush()) {
            const qint64 end = m_file.pos();
            // Only a hint: the sync at the commit is what counts.
            ::sync_file_range(m_file.handle(), m_syncedTo, end - m_syncedTo, SYNC_FILE_RANGE_WRITE);
            m_syncedTo = end;
            m_unsynced = 0;
        }
        return written;
    }

private:
    static constexpr qint64 writebackBytes = qint64(4) << 20;
    QSaveFile &m_file;
    qint64 m_syncedTo = 0;
    qint64 m_unsynced = 0;
};

} // namespace

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes, Access access)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, access);
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, Access access, FileIdentity *written)
{
    QSaveFile file(path);
    // Writing in place when a temporary file cannot be made would lose the atomicity.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file, so the content is never readable by others, not even briefly.
    if (access == Access::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    WritebackDevice device(file);
    if (!fill(device)) {
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return false;
    }
    if (written) {
        // Taken once everything is written: the rename keeps the inode and the time.
        const std::optional<FileIdentity> identity = file.flush() ? FileIdentity::of(file.handle()) : std::nullopt;
        if (!identity) {
            file.cancelWriting();
            file.commit();
            return false;
        }
        *written = *identity;
    }
    return file.commit();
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
