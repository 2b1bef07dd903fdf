#pragma once

#include "FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QFile;

// Reads a whole file only when it is a regular file, so a path that names a
// FIFO, a device such as /dev/zero or a directory fails at once instead of
// blocking or reading forever. The check and the read use the same open file.
class RegularFileReader
{
public:
    RegularFileReader() = delete;

    enum class Failure { missing, denied, directory, notRegular, tooLarge, other };

    // maxSize < 0: no limit. On failure `failure` says why.
    static std::optional<QByteArray> read(const QString &path, qint64 maxSize = -1, Failure *failure = nullptr);
    // Opens the file for reading, by the same rule, without ever waiting;
    // `identity` tells which file it was.
    static std::unique_ptr<QFile> open(const QString &path, Failure *failure = nullptr,
                                       FileIdentity *identity = nullptr);
    // A short Chinese reason, shown to the user after "导入失败：".
    static QString failureText(Failure failure);
};
