/*
 * Locates a helper program by reading where the running executable lies and trying two places
 * relative to its folder.
 */
#include "HelperPrograms.h"

#include "BuildConfig.h"

#include <QFile>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace HelperPrograms {

QByteArray path(const char *name)
{
    // Bytes: the executable's folder may have a name that is not UTF-8.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() cuts a long path silently and adds no terminating zero, so a full buffer counts
    // as failure.
    if (length <= 0 || size_t(length) >= sizeof buffer || buffer[0] != '/')
        return {};
    QByteArray folder(buffer, length);
    // The slash stays, ready for a name: "/opt/bin/app" becomes "/opt/bin/".
    folder.truncate(folder.lastIndexOf('/') + 1);
    const QByteArray installed = folder + QFile::encodeName(BuildConfig::installedHelpersFromBin()) + '/' + name;
    const QByteArray beside = folder + name;
    for (const QByteArray &candidate : {installed, beside}) {
        struct stat info;
        if (::stat(candidate.constData(), &info) == 0)
            return candidate;
    }
    return installed;
}

} // namespace HelperPrograms
