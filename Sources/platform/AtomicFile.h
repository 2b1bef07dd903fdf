#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct FileIdentity;

class QIODevice;

// Whole-file writes that either replace the file completely or leave the
// old one in place: a crash or a full disk never leaves half a file.
//
// The content goes to a temporary file beside the file (beside the file a
// link leads to), named ".<name>.mirelo-save-" and eight letters or digits,
// which then takes the file's place. A write the program did not live to
// finish leaves it behind: removeLeftovers() knows it by that name.
namespace AtomicFile {

enum class Access {
    Keep,      // a replaced file keeps its mode; a new one gets the default
    OwnerOnly, // 0600, also when the file it replaces was readable by others
};

bool write(const QString &path, const QByteArray &bytes, Access access = Access::Keep);
// The same with the content written piece by piece by `fill`, which says
// whether every write succeeded: a large file needs no copy of itself in memory.
// `written`, when given, is set to the file as it was put in place.
bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, Access access = Access::Keep,
           FileIdentity *written = nullptr);

// Removes from `folder` what writes of the files named `fileNames` there
// left when the program ended in the middle of one: the regular files of
// this user with a temporary file's name. Nothing else, not even a link or
// a folder of that name. Only while no write of those files runs.
void removeLeftovers(const QString &folder, const QStringList &fileNames);

// Makes the folder (and missing parents) and gives it mode 0700, also when
// it already existed with a wider mode. False when it is not a folder afterwards.
bool makePrivateFolder(const QString &path);

} // namespace AtomicFile
