#include "AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

bool write(const QString &path, const QByteArray &bytes, Access access)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, access);
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, Access access)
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
    if (!fill(file)) {
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return false;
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
