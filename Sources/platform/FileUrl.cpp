/*
 * Converts between native path bytes and file: URLs, going through a QString only where that loses
 * nothing.
 */
#include "FileUrl.h"

#include <QFile>

namespace FileUrl {

QUrl fromNativePath(const QByteArray &path)
{
    const QString name = QFile::decodeName(path);
    // A lone byte \xe9 decodes to U+FFFD, which encodes to other bytes, so this fails.
    if (QFile::encodeName(name) == path)
        return QUrl::fromLocalFile(name);
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QByteArray nativePath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace FileUrl
