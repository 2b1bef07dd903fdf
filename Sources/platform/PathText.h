#pragma once

#include <QByteArray>
#include <QString>

// Paths as text. Qt names files by QString: QFile::decodeName() turns bytes
// that are not UTF-8 (a folder named "h\xe9me" in Latin-1) into U+FFFD,
// and that text encodes back to other bytes, a look-alike path that a write
// would create beside the real one.
namespace PathText {

// Whether a path comes back byte for byte from its text.
bool survives(const QByteArray &path);

// A path for a message: its text, each byte that is not part of a UTF-8
// character written as \xNN.
QString shown(const QByteArray &path);

// Whether a path that a panel handed over as text leads to what was picked
// there. Text without U+FFFD does; with it, the picked name may have been
// one that is not UTF-8, which it does only when no entry of the folder
// above reads as the same text under other bytes.
bool leadsBack(const QString &path);

} // namespace PathText
