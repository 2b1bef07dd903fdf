#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that either replace the file completely or leave the
// old one in place: a crash or a full disk never leaves half a file.
namespace AtomicFile {
bool write(const QString &path, const QByteArray &bytes);
}
