#pragma once

// What keeps a file from being written on a real machine, put in place and
// taken away again: the folder is a file, the file is a folder, or the
// folder or file is read-only. Permissions do not stop root, so those two
// only count for another user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <unistd.h>

enum class BlockedWrites { folderIsAFile, fileIsAFolder, readOnlyFolder, readOnlyFile };
Q_DECLARE_METATYPE(BlockedWrites)

inline bool blockStopsThisUser(BlockedWrites how)
{
    return geteuid() != 0 || (how != BlockedWrites::readOnlyFolder && how != BlockedWrites::readOnlyFile);
}

// Blocks (`on`) or frees writes of `file`; false when that could not be done.
inline bool blockWrites(BlockedWrites how, const QString &file, bool on)
{
    const QString folder = QFileInfo(file).path();
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    switch (how) {
    case BlockedWrites::folderIsAFile: {
        QFile stand(folder);
        return on ? stand.open(QIODevice::WriteOnly) : stand.remove();
    }
    case BlockedWrites::fileIsAFolder:
        return on ? QDir().mkpath(file) : QDir().rmdir(file);
    case BlockedWrites::readOnlyFolder:
        return QDir().mkpath(folder) && QFile::setPermissions(folder, on ? open & ~QFile::WriteOwner : open);
    case BlockedWrites::readOnlyFile: {
        QFile target(file);
        if (!QDir().mkpath(folder) || (!target.exists() && !target.open(QIODevice::WriteOnly)))
            return false;
        target.close();
        return target.setPermissions(on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    }
    }
    return false;
}
