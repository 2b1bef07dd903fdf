#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Decodes the stored image files of history entries for the history page.
// The bytes come only from the injected reader (the store's guarded read of
// the account's own files), so a path that points elsewhere, a FIFO or a
// device yields nothing. Images are decoded at the size they are shown and
// kept by path, modification time and file size: a replaced file is read
// again, an unchanged one never is, and no full-size picture is held.
class EntryImageLoader : public QObject
{
    Q_OBJECT
public:
    using ReadFile = std::function<std::optional<QByteArray>(const QString &path)>;

    // `cacheBytes`: what the decoded images may take together.
    explicit EntryImageLoader(ReadFile read, qint64 cacheBytes = 48 * 1024 * 1024, QObject *parent = nullptr);
    ~EntryImageLoader() override;

    // The image scaled to fit inside `box` (aspect ratio kept, never above
    // its own size); null when the file cannot be read or decoded. Decodes
    // now when it is not at hand.
    QImage fitted(const QString &path, const QSize &box);
    // Same, for drawing many at once: when the image is not at hand its file
    // is read now and decoded on a worker thread, and ready() follows once it
    // is. Until then the nearest size already decoded stands in (to be drawn
    // scaled), or none. With `mayRead` false a stand-in is enough: the file is
    // read only when there is none.
    std::optional<QImage> thumbnail(const QString &path, const QSize &box, bool mayRead = true);
    // For a view that zooms: reads the file now, decodes it on a worker thread
    // to fit `box`, with successive halvings down to `smallest` for drawing
    // smaller sizes sharply, and hands them to `done` on this thread (largest
    // first; none when the file does not decode). Nothing of it is kept here.
    void decodeLevels(const QString &path, const QSize &box, const QSize &smallest,
                      std::function<void(const QList<QImage> &levels)> done);
    // The image's own size; none when it cannot be read or decoded.
    std::optional<QSize> imageSize(const QString &path);

    // Thumbnails still being decoded.
    int pendingCount() const { return int(m_pending.size()); }
    // How often the reader was asked (for tests and the benchmark).
    int reads() const { return m_reads; }

Q_SIGNALS:
    // A thumbnail asked for has been decoded (or found undecodable).
    void ready();

public:
    struct Decoded
    {
        QImage image;
        QSize size; // the file's own; invalid when it does not decode
        QList<QImage> levels; // for decodeLevels(): the image and its halvings
    };

    // The stat part of every key: a replaced file gets new keys.
    static QString fileStamp(const QString &path);

private:
    struct Mailbox;
    static QString imageKey(const QString &stamp, const QSize &box);
    static Decoded decode(const QByteArray &bytes, const QSize &box);
    std::optional<QByteArray> read(const QString &path);
    void keep(const QString &stamp, const QSize &box, const Decoded &decoded);
    // `work` on a worker thread, then `then` with its result on this thread
    // unless the loader is gone by then.
    void inBackground(std::function<Decoded()> work, std::function<void(const Decoded &)> then);
    std::optional<QImage> nearest(const QString &stamp, const QSize &box);

    ReadFile m_read;
    QCache<QString, Decoded> m_images;
    QCache<QString, QSize> m_sizes; // invalid size: does not decode
    QHash<QString, QList<QSize>> m_boxes; // the boxes decoded per file stamp (some may have left the cache)
    QSet<QString> m_pending;
    std::shared_ptr<Mailbox> m_mailbox;
    int m_reads = 0;
};
