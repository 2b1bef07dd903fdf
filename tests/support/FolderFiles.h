#pragma once

// Writing and reading back the files of a folder, to tell whether anything
// in it changed.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace FolderFiles {

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Makes the folders on the way.
inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

// Every file below `folder` with its bytes; links are listed, not followed.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        files.insert(QDir(folder).relativeFilePath(entry.filePath()),
                     entry.isSymLink() ? "-> " + entry.symLinkTarget().toUtf8()
                                       : entry.isDir() ? QByteArray("folder") : contents(entry.filePath()));
    }
    return files;
}

} // namespace FolderFiles
