/*
 * Reads image files through the injected reader and decodes them to fit a box. A file's stamp keys
 * its size and its list of decoded boxes; stamp and box together key the picture. fitted() and
 * imageSize() do all their work in the call, while thumbnail() and decodeLevels() read in the call
 * and decode on the pool. Results return as queued calls on the main thread, where the loader must
 * also be used and destroyed, because its caches and pending set have no lock.
 */
#include "EntryImageLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

namespace {

// Only ever shrinks: 4000 by 3000 in a 200 by 200 box gives 200 by 150. A 10000 by 1 strip in 100
// by 100 would round to height 0, so each side is kept at 1 or more. An empty box leaves the size
// as it is.
QSize fitInside(const QSize &size, const QSize &box)
{
    if (!size.isValid() || size.isEmpty() || !box.isValid() || box.isEmpty())
        return size;
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Decoding is for the background: a few threads, so the window's own
// thread keeps a core to draw with.
QThreadPool &decoders()
{
    // The pool is never deleted, since its destructor would wait for running decodes at exit. Half
    // the ideal thread count is held between 1 and 4: 1 gives 1, 6 gives 3, 16 gives 4.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        return p;
    }();
    return *pool;
}

} // namespace

// Where a worker's result finds its loader: cleared (on the main thread)
// when the loader goes, so a late result is dropped.
struct EntryImageLoader::Mailbox
{
    EntryImageLoader *owner;
};

// The image cache counts in KiB, as keep() does: the default 48 MiB becomes 49152. The size cache
// holds 4096 stamps at a cost of 1 each.
EntryImageLoader::EntryImageLoader(ReadFile read, qint64 cacheBytes, QObject *parent)
    : QObject(parent), m_read(std::move(read)), m_images(qMax<qint64>(1, cacheBytes / 1024)), m_sizes(4096),
      m_mailbox(std::make_shared<Mailbox>(Mailbox{this}))
{
}

EntryImageLoader::~EntryImageLoader()
{
    m_mailbox->owner = nullptr;
}

QString EntryImageLoader::fileStamp(const QString &path)
{
    // A stat only: it neither opens nor blocks on a FIFO.
    const QFileInfo info(path);
    // A missing file has a stamp of its own, so a failure kept under it no longer applies once the
    // file appears.
    if (!info.exists())
        return path + QStringLiteral("|missing");
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(info.size());
}

QString EntryImageLoader::imageKey(const QString &stamp, const QSize &box)
{
    return stamp + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height());
}

std::optional<QByteArray> EntryImageLoader::read(const QString &path)
{
    ++m_reads;
    if (path.isEmpty() || !m_read)
        return std::nullopt;
    return m_read(path);
}

EntryImageLoader::Decoded EntryImageLoader::decode(const QByteArray &bytes, const QSize &box)
{
    Decoded decoded;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The reader's size and scaled size refer to the picture before it is turned, the box to the
    // picture as shown. The flag is also part of the 270 degree turn. A 4000 by 3000 photo to be
    // turned counts as 3000 by 4000, fits a 200 by 200 box as 150 by 200, and is requested as 200
    // by 150.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    QSize size = reader.size();
    if (size.isValid() && turned)
        size.transpose();
    if (size.isValid()) {
        const QSize target = fitInside(size, box);
        if (target != size)
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return decoded;
    decoded.size = size.isValid() ? size : image.size();
    // Formats that cannot report their size before decoding come out whole.
    if (!size.isValid())
        image = image.scaled(fitInside(image.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    decoded.image = image;
    return decoded;
}

void EntryImageLoader::keep(const QString &stamp, const QSize &box, const Decoded &decoded)
{
    // Failures are kept too, as an invalid size and a null image, so an undecodable file is not
    // tried again at each drawing.
    m_sizes.insert(stamp, new QSize(decoded.size));
    const qint64 bytes = decoded.image.sizeInBytes();
    // A null image has 0 bytes and still costs 1; 400 by 400 pixels of 4 bytes cost 625.
    m_images.insert(imageKey(stamp, box), new Decoded(decoded), int(qMax<qint64>(1, bytes / 1024)));
    // The box lists have no limit of their own and are swept above 16384 stamps. This must come
    // before the reference below is taken, as erasing can move a hash's entries; the current stamp
    // survives because its size was just inserted.
    if (m_boxes.size() > 4 * m_sizes.maxCost()) {
        // Files replaced or gone leave their stamps behind: forget those.
        for (auto it = m_boxes.begin(); it != m_boxes.end();)
            it = m_sizes.contains(it.key()) ? std::next(it) : m_boxes.erase(it);
    }
    QList<QSize> &boxes = m_boxes[stamp];
    if (!boxes.contains(box))
        boxes.append(box);
}

std::optional<QImage> EntryImageLoader::nearest(const QString &stamp, const QSize &box)
{
    // The smallest size that covers the box draws best; else the largest one.
    const auto it = m_boxes.find(stamp);
    if (it == m_boxes.end())
        return std::nullopt;
    const Decoded *best = nullptr;
    QSize bestBox;
    auto covers = [&box](const QSize &b) { return b.width() >= box.width() && b.height() >= box.height(); };
    auto area = [](const QSize &b) { return qint64(b.width()) * b.height(); };
    for (auto b = it->begin(); b != it->end();) {
        const Decoded *known = m_images.object(imageKey(stamp, *b));
        // The image cache drops pictures without telling the box lists, so a stale box is removed
        // when it is met.
        if (!known) {
            b = it->erase(b);
            continue;
        }
        // For a 100 by 100 box, 150 by 150 beats both 300 by 300 and 80 by 80; with only 80 by 80
        // and 50 by 50 at hand, 80 by 80 wins.
        const bool better = !best || (covers(*b) != covers(bestBox) ? covers(*b)
                                      : covers(*b)                 ? area(*b) < area(bestBox)
                                                                   : area(*b) > area(bestBox));
        if (better) {
            best = known;
            bestBox = *b;
        }
        ++b;
    }
    if (!best) {
        m_boxes.erase(it);
        return std::nullopt;
    }
    return best->image;
}

std::optional<QSize> EntryImageLoader::imageSize(const QString &path)
{
    const QString stamp = fileStamp(path);
    if (const QSize *known = m_sizes.object(stamp))
        return known->isValid() ? std::optional<QSize>(*known) : std::nullopt;
    QSize size;
    if (const auto bytes = read(path)) {
        QBuffer buffer;
        buffer.setData(*bytes);
        QImageReader reader(&buffer);
        size = reader.size();
        if (!size.isValid()) {
            // Some formats tell their size only by decoding.
            buffer.seek(0);
            QImageReader decoder(&buffer);
            size = decoder.read().size();
        }
    }
    // An unreadable file is stored as an invalid size, which the lookup above answers without
    // another read.
    m_sizes.insert(stamp, new QSize(size));
    return size.isValid() ? std::optional<QSize>(size) : std::nullopt;
}

QImage EntryImageLoader::fitted(const QString &path, const QSize &box)
{
    const QString stamp = fileStamp(path);
    const QString key = imageKey(stamp, box);
    if (const Decoded *known = m_images.object(key))
        return known->image;
    const auto bytes = read(path);
    const Decoded decoded = bytes ? decode(*bytes, box) : Decoded{};
    keep(stamp, box, decoded);
    return decoded.image;
}

std::optional<QImage> EntryImageLoader::thumbnail(const QString &path, const QSize &box, bool mayRead)
{
    const QString stamp = fileStamp(path);
    const QString key = imageKey(stamp, box);
    if (const Decoded *known = m_images.object(key))
        return known->image;
    const std::optional<QImage> standIn = nearest(stamp, box);
    // A file known not to decode stays so until it changes.
    if (m_pending.contains(key) || (standIn && (!mayRead || standIn->isNull())))
        return standIn;
    // The read stays here, on the main thread, with the store's guard; only
    // the decode, the costly part, moves to a worker.
    const auto bytes = read(path);
    if (!bytes) {
        // A failed read is final at once: null is returned and ready() does not follow.
        keep(stamp, box, Decoded{});
        return QImage();
    }
    m_pending.insert(key);
    inBackground(
        [data = *bytes, box] { return decode(data, box); },
        [this, stamp, box, key](const Decoded &decoded) {
            // Cleared and stored before the signal, so a repaint set off by ready() finds the
            // picture in the cache.
            m_pending.remove(key);
            keep(stamp, box, decoded);
            Q_EMIT ready();
        });
    return standIn;
}

void EntryImageLoader::decodeLevels(const QString &path, const QSize &box, const QSize &smallest,
                                    std::function<void(const QList<QImage> &levels)> done)
{
    const auto bytes = read(path);
    if (!bytes) {
        // Here `done` runs before this call returns; after a successful read it runs later.
        done({});
        return;
    }
    inBackground(
        [data = *bytes, box, smallest] {
            Decoded decoded = decode(data, box);
            if (!decoded.image.isNull()) {
                decoded.levels.append(decoded.image);
                // Each level is made from the one before. With 1600 by 1200 and a smallest of 300
                // by 200, the levels are 1600, 800 and 400 wide; 200 would be too narrow. The
                // floor of 1 ends the loop when `smallest` is empty.
                for (QImage level = decoded.image; level.width() / 2 >= qMax(smallest.width(), 1)
                     && level.height() / 2 >= qMax(smallest.height(), 1);) {
                    level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
                    decoded.levels.append(level);
                }
            }
            return decoded;
        },
        [done = std::move(done)](const Decoded &decoded) { done(decoded.levels); });
}

void EntryImageLoader::inBackground(std::function<Decoded()> work, std::function<void(const Decoded &)> then)
{
    std::weak_ptr<Mailbox> mailbox = m_mailbox;
    decoders().start([mailbox, work = std::move(work), then = std::move(then)] {
        const Decoded decoded = work();
        // Posted to the application object, since the worker must not touch a loader that may be
        // gone. The owner is checked on the main thread, so it cannot vanish between the check and
        // `then`.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [mailbox, then, decoded] {
                // A loader gone meanwhile drops the result.
                if (const auto alive = mailbox.lock(); alive && alive->owner)
                    then(decoded);
            },
            Qt::QueuedConnection);
    });
}
