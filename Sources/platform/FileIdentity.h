#pragma once

#include <QtGlobal>
#include <optional>
#include <sys/stat.h>

// Which file a path led to, and which version of it: a file replaced by
// another (a move over it, a restore) has another inode; one changed in
// place has another size or modification time.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // Of an open file; nothing when it cannot be told.
    static std::optional<FileIdentity> of(int fd);
    // Of a file whose status was read already.
    static FileIdentity of(const struct stat &info);

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
