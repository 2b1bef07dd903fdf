#include "ScratchFolder.h"

#include "FileUrl.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Beyond this many numbered names the move gives up.
constexpr int maxNumber = 9999;

std::vector<QByteArray> entryNames(int folder)
{
    std::vector<QByteArray> names;
    // fdopendir takes over the handle it is given: a copy of ours.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    ::rewinddir(dir); // the copy shares its position with ours
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mount a handle's file is on; none where the system cannot tell
// (before Linux 5.8).
std::optional<quint64> mountOf(int handle)
{
    struct statx info;
    if (::statx(handle, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return info.stx_mnt_id;
}

// The folder `name` in `parent`, opened without following a link, when it
// is still the entry `listed` and lies on the parent's own mount; -1
// otherwise. A folder mounted there is never entered: a bind mount has its
// source's device and inode, so only the mount tells it, and where that
// cannot be told nothing is opened.
int openFolderOnSameMount(int parent, const char *name, const struct stat &listed)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat opened;
    const std::optional<quint64> mount = mountOf(folder);
    if (::fstat(folder, &opened) == 0 && sameFile(opened, listed) && mount && mount == mountOf(parent))
        return folder;
    ::close(folder);
    return -1;
}

// Removes everything in an open folder, never across a mount point. A
// sub-folder is emptied only when it is the entry just looked at, on the
// same mount; a link is removed itself, and a file mounted here refuses to
// go (EBUSY).
void empty(int folder)
{
    for (const QByteArray &name : entryNames(folder)) {
        struct stat entry;
        if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(folder, name.constData(), 0);
            continue;
        }
        const int sub = openFolderOnSameMount(folder, name.constData(), entry);
        if (sub < 0)
            continue;
        empty(sub);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        ::close(sub);
    }
}

// 0 once `from` has the name `to`, else the error number; never replaces `to`.
int moveWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without that flag: a second name, then the first goes.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return errno;
    ::unlinkat(fromFolder, from, 0);
    return 0;
}

// "name (n).ext"; a name without an extension gets the number at its end.
QString numberedName(const QString &name, int number)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

std::unique_ptr<ScratchFolder> ScratchFolder::create(const QByteArray &path, QString *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = SystemErrorText::reason(code);
        return nullptr;
    };
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    if (name.isEmpty() || name == "." || name == ".." || path.contains('\0'))
        return fail(EINVAL);
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return fail(errno);
    if (::mkdirat(parent, name.constData(), 0700) != 0) {
        const int code = errno;
        ::close(parent);
        return fail(code);
    }
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made;
    if (folder < 0 || ::fstat(folder, &made) != 0) {
        const int code = errno;
        if (folder >= 0)
            ::close(folder);
        // Empty, and never a link: nothing but what was just made can go.
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        ::close(parent);
        return fail(code);
    }
    // Live while this handle is open in this process: it is close-on-exec,
    // so the program run inside never holds the mark. Where locks are not
    // supported, a sweep cannot take it either and leaves the folder alone.
    // Until the mark is taken the folder looks abandoned to a sweep beside
    // it, which removes only what it holds: held by one, or no longer at its
    // name once marked, it is not this run's to work in.
    struct stat named;
    const bool sweptMeanwhile = (::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        || ::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, made);
    if (sweptMeanwhile) {
        ::close(folder);
        ::close(parent);
        return fail(EBUSY);
    }
    return std::unique_ptr<ScratchFolder>(
        new ScratchFolder(parentPath, name, parent, folder, made.st_dev, made.st_ino));
}

ScratchFolder::ScratchFolder(QByteArray parentPath, QByteArray name, int parent, int folder, quint64 device,
                             quint64 inode)
    : m_parentPath(std::move(parentPath)), m_name(std::move(name)), m_parent(parent), m_folder(folder),
      m_device(device), m_inode(inode)
{
}

ScratchFolder::~ScratchFolder()
{
    ::close(m_folder);
    ::close(m_parent);
}

QList<SavedFile> ScratchFolder::moveFilesOut(QString *error)
{
    std::vector<QByteArray> names = entryNames(m_folder);
    std::sort(names.begin(), names.end());
    QList<SavedFile> saved;
    std::vector<QByteArray> targets; // their names in the parent, whose path is found after
    for (const QByteArray &name : names) {
        struct stat entry;
        if (::fstatat(m_folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode))
            continue;
        const QString fileName = QFile::decodeName(name);
        int failure = EEXIST;
        for (int number = 1; number <= maxNumber && failure == EEXIST; ++number) {
            const QByteArray target = number == 1 ? name : QFile::encodeName(numberedName(fileName, number));
            failure = moveWithoutReplacing(m_folder, name.constData(), m_parent, target.constData());
            if (failure == 0) {
                saved.append(SavedFile{fileName, QUrl()});
                targets.push_back(target);
            }
        }
        if (failure != 0 && error && error->isEmpty())
            *error = QStringLiteral("无法保存“%1”：%2").arg(fileName, SystemErrorText::reason(failure));
    }
    if (saved.isEmpty())
        return saved;
    // The files went through the handle: the folder may have been renamed,
    // or the link it was chosen by pointed elsewhere, since it was opened.
    const std::optional<QByteArray> folder = currentParentPath();
    if (!folder) {
        if (error)
            *error = QStringLiteral("无法找到已保存的“%1”：下载目录已不在原处").arg(saved.first().name);
        return {};
    }
    const QByteArray prefix = folder->endsWith('/') ? *folder : *folder + '/';
    for (qsizetype i = 0; i < saved.size(); ++i)
        saved[i].url = FileUrl::fromNativePath(prefix + targets[size_t(i)]);
    return saved;
}

std::optional<QByteArray> ScratchFolder::currentParentPath() const
{
    struct stat held;
    if (::fstat(m_parent, &held) != 0)
        return std::nullopt;
    // Bytes throughout: a name that is not UTF-8 does not survive a QString.
    const auto leadsToParent = [&held](const QByteArray &path) {
        struct stat now;
        return ::stat(path.constData(), &now) == 0 && sameFile(now, held);
    };
    if (leadsToParent(m_parentPath))
        return m_parentPath;
    // The system's name for the handle: the folder's path now, or a text
    // that leads nowhere once it is gone.
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_parent);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target || target[0] != '/')
        return std::nullopt;
    const QByteArray path(target, length);
    if (!leadsToParent(path))
        return std::nullopt;
    return path;
}

void ScratchFolder::remove()
{
    struct stat now;
    if (::fstatat(m_parent, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(now.st_mode)
        || quint64(now.st_dev) != m_device || quint64(now.st_ino) != m_inode)
        return;
    empty(m_folder);
    ::unlinkat(m_parent, m_name.constData(), AT_REMOVEDIR);
}

void ScratchFolder::removeAbandonedBeside(const QRegularExpression &names) const
{
    // A handle of its own: listing it moves no position another reader shares.
    const int parent = ::openat(m_parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const QRegularExpression whole(QRegularExpression::anchoredPattern(names.pattern()), names.patternOptions());
    for (const QByteArray &name : entryNames(parent)) {
        if (name == m_name || !whole.match(QFile::decodeName(name)).hasMatch())
            continue;
        struct stat entry;
        int folder = -1;
        bool abandoned = false;
        // A folder mounted at such a name is no run's: each run made its own.
        if (::fstatat(parent, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(entry.st_mode)) {
            folder = openFolderOnSameMount(parent, name.constData(), entry);
            abandoned = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
        }
        if (abandoned) {
            // Held by this sweep now: another sweep leaves it alone.
            empty(folder);
            struct stat now;
            if (::fstatat(parent, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode)
                && sameFile(now, entry))
                ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        if (folder >= 0)
            ::close(folder);
    }
    ::close(parent);
}
