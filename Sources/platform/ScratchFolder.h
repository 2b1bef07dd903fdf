#pragma once

#include "SavedFile.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <optional>

// A folder made new for one run, held open from its creation: the run works
// in it, its finished files are moved out of it without ever replacing a
// file, and it is removed only while its name still leads to it. Whatever
// takes its name meanwhile (a link, another folder) is never touched, and
// links are never followed. While it is held it is marked as live (a lock on
// its handle, which the system drops when the holder dies however it dies),
// so that the folder of a run whose program is gone can be told apart.
class ScratchFolder
{
public:
    // Makes the folder `path` (as the system names it; a name that exists
    // already fails) inside its existing parent; `error` says why it could
    // not, in Chinese.
    static std::unique_ptr<ScratchFolder> create(const QByteArray &path, QString *error);
    // Closes the handles; removes nothing.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // An open handle of the folder made, wherever it is now.
    int handle() const { return m_folder; }

    // Moves each regular file at its top into the parent folder, under its
    // own name or, when that is taken, the first free "name (2).ext",
    // "name (3).ext"… An existing file is never replaced, not even for a
    // moment. `error` gets the reason of the first file that could not be
    // moved (that file stays); others are still moved. Each saved file's
    // URL is under the parent's path as it is after the moves, byte for
    // byte (it may have been renamed meanwhile, to any name); when the
    // parent has no path any more, none is reported saved and `error` says so.
    QList<SavedFile> moveFilesOut(QString *error);

    // Empties the folder and removes it, when its name in the parent still
    // leads to the folder made; otherwise leaves everything alone. Nothing
    // is removed across a mount point: a folder mounted inside (by a bind
    // mount too) stays with all it holds.
    void remove();

    // Removes the folders beside this one whose whole name matches `names`
    // and that no live run holds (left by a program that died), emptied the
    // same way. A link, a file or a mount point of such a name stays. Grows
    // with the parent's entries: not for the main thread.
    void removeAbandonedBeside(const QRegularExpression &names) const;

private:
    // Where the parent folder is now: the path it was opened by while that
    // still leads to it, else its current path; none when it has none.
    std::optional<QByteArray> currentParentPath() const;

    ScratchFolder(QByteArray parentPath, QByteArray name, int parent, int folder, quint64 device, quint64 inode);

    QByteArray m_parentPath; // as the system names it
    QByteArray m_name;
    int m_parent;
    int m_folder;
    quint64 m_device;
    quint64 m_inode;
};
