#include "UserFolders.h"

#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray cleaned(const QByteArray &path)
{
    QByteArray clean = QByteArray::fromStdString(std::filesystem::path(path.toStdString()).lexically_normal().native());
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return clean;
}

// The folder that a line `XDG_DOWNLOAD_DIR="$HOME/Downloads"` of
// user-dirs.dirs names, as xdg-user-dirs writes it: quoted, absolute or under
// "$HOME", with a backslash before a character taken as it is. None for
// another line or a value of another form.
std::optional<QByteArray> downloadsIn(QByteArray line, const QByteArray &home)
{
    line = line.trimmed();
    static const QByteArray key = "XDG_DOWNLOAD_DIR";
    if (!line.startsWith(key))
        return std::nullopt;
    line = line.mid(key.size()).trimmed();
    if (!line.startsWith('='))
        return std::nullopt;
    line = line.mid(1).trimmed();
    const bool quoted = line.startsWith('"');
    if (quoted)
        line = line.mid(1);
    QByteArray path;
    if (line.startsWith("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
        path = home;
        line = line.mid(5);
    } else if (!line.startsWith('/')) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '"')
            break;
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        path += line[i];
    }
    // A name cannot hold one: the line is not a path.
    if (path.contains('\0'))
        return std::nullopt;
    return path;
}

// A small regular file's bytes, opened by the bytes of its path and never
// by waiting (a FIFO at its place is no file); empty when there is none.
QByteArray readFile(const QByteArray &path)
{
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return {};
    QByteArray content;
    struct stat info;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (1 << 20)) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(file, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            content.append(buffer, got);
        }
    }
    ::close(file);
    return content;
}

// What QStandardPaths takes for one of the user's folders: the variable as
// it is when set, else the folder under $HOME.
QByteArray standardFolder(const char *variable, const QByteArray &inHome)
{
    const QByteArray set = qgetenv(variable);
    if (!set.isEmpty())
        return set;
    const QByteArray home = qgetenv("HOME");
    return (home.isEmpty() ? QByteArray("/") : home) + '/' + inHome;
}

} // namespace

namespace UserFolders {

QByteArray home()
{
    const QByteArray fromEnvironment = qgetenv("HOME");
    if (fromEnvironment.startsWith('/'))
        return cleaned(fromEnvironment);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return cleaned(found->pw_dir);
    return "/";
}

QByteArray downloads()
{
    const QByteArray homeFolder = home();
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (!config.startsWith('/'))
        config = homeFolder + "/.config";
    // The last line that names it holds, as for the shell that reads the file.
    std::optional<QByteArray> named;
    const QList<QByteArray> lines = readFile(config + "/user-dirs.dirs").split('\n');
    for (const QByteArray &line : lines) {
        if (auto path = downloadsIn(line, homeFolder))
            named = std::move(path);
    }
    const QByteArray folder = named ? cleaned(*named) : QByteArray();
    if (folder.isEmpty() || folder == homeFolder)
        return cleaned(homeFolder + "/Downloads");
    return folder;
}

QByteArray dataHome()
{
    return standardFolder("XDG_DATA_HOME", ".local/share");
}

QByteArray configHome()
{
    return standardFolder("XDG_CONFIG_HOME", ".config");
}

QByteArray cacheHome()
{
    return standardFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace UserFolders
