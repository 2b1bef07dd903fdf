/*
 * Reduces a file's status to four comparable numbers.
 */
#include "FileIdentity.h"

std::optional<FileIdentity> FileIdentity::of(int fd)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return of(info);
}

FileIdentity FileIdentity::of(const struct stat &info)
{
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
