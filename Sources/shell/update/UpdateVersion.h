#pragma once

#include <QList>
#include <QString>

// Release versions are compared by their numeric parts only, so "1.2" and
// "1.2.0" are the same release and "1.10" is newer than "1.9".
// (QVersionNumber differs: it orders 1.2 before 1.2.0 and keeps only a
// leading numeric run.)
namespace UpdateVersion {

enum class Order { Ascending, Same, Descending };

// The "."-separated pieces, empty ones dropped; each piece counts as the
// number spelled by its numeric characters, or 0 when those are not plain
// ASCII digits, are missing, or overflow a signed 64-bit integer.
QList<qint64> versionParts(const QString &text);

// Descending means `a` is the newer version.
Order compareVersions(const QString &a, const QString &b);

}
