#include "PathText.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>

namespace {

// The length of the UTF-8 character at `at`, 0 when the bytes there form none.
qsizetype characterLength(const QByteArray &path, qsizetype at)
{
    const uchar lead = uchar(path[at]);
    qsizetype length = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || at + length > path.size())
        return 0;
    // Qt's decoder judges the rest (overlong forms, surrogates, range).
    return PathText::survives(path.mid(at, length)) ? length : 0;
}

enum class Siblings { none, some, unknown };

// Whether `folder` holds an entry named other than `name` whose text is `name`'s.
Siblings lookAlikesOf(const QByteArray &folder, const QString &name)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? Siblings::none : Siblings::unknown;
    const QByteArray own = QFile::encodeName(name);
    Siblings found = Siblings::none;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != own && QFile::decodeName(entryName) == name) {
            found = Siblings::some;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

namespace PathText {

bool survives(const QByteArray &path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

QString shown(const QByteArray &path)
{
    QString text;
    qsizetype at = 0;
    while (at < path.size()) {
        if (const qsizetype length = characterLength(path, at)) {
            text += QString::fromUtf8(path.constData() + at, length);
            at += length;
        } else {
            text += QString::asprintf("\\x%02X", uint(uchar(path[at])));
            ++at;
        }
    }
    return text;
}

bool leadsBack(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return true;
    // Name by name: each one before the current one is known to lead back,
    // so the folder above is named by its true bytes.
    QByteArray folder = path.startsWith(QLatin1Char('/')) ? QByteArray("/") : QByteArray(".");
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name.contains(QChar::ReplacementCharacter) && lookAlikesOf(folder, name) != Siblings::none)
            return false;
        if (!folder.endsWith('/'))
            folder += '/';
        folder += QFile::encodeName(name);
    }
    return true;
}

} // namespace PathText
