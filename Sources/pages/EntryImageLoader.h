#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// Decodes the stored image files of history entries for the history page.
// The bytes come only from the injected reader (the store's guarded read of
// the account's own files), so a path that points elsewhere, a FIFO or a
// device yields nothing. Images are decoded at the size they are shown and
// kept by path, modification time and file size: a replaced file is read
// again, an unchanged one never is, and no full-size picture is held.
class EntryImageLoader
{
public:
    using ReadFile = std::function<std::optional<QByteArray>(const QString &path)>;

    // `cacheBytes`: what the decoded images may take together.
    explicit EntryImageLoader(ReadFile read, qint64 cacheBytes = 48 * 1024 * 1024);

    // The image scaled to fit inside `box` (aspect ratio kept, never above
    // its own size); null when the file cannot be read or decoded.
    QImage fitted(const QString &path, const QSize &box);
    // The image's own size; none when it cannot be read or decoded.
    std::optional<QSize> imageSize(const QString &path);

    // How often the reader was asked (for tests and the benchmark).
    int reads() const { return m_reads; }

private:
    struct Decoded
    {
        QImage image;
        QSize size; // the file's own; invalid when it does not decode
    };
    // The stat part of every key: a replaced file gets new keys.
    static QString fileStamp(const QString &path);
    std::optional<QByteArray> read(const QString &path);

    ReadFile m_read;
    QCache<QString, Decoded> m_images;
    QCache<QString, QSize> m_sizes; // invalid size: does not decode
    int m_reads = 0;
};
