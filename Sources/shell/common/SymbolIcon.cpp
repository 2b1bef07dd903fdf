/*
 * Renders named SVG resources as images in a single colour. image() draws through a cached
 * renderer and passes the result to tinted(), which turns it into a coverage mask filled with the
 * colour. pixmap() converts that image, paint() fits it into a rectangle, and icon() wraps name
 * and colour in an engine that paints on demand. The renderer cache is shared and has no lock, so
 * calls must not overlap across threads.
 */
#include "SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

// Stays outside the namespace below, because Q_INIT_RESOURCE cannot be used inside one.
static void initSymbolResources()
{
    // The drawings live in this static library's resources; make sure the
    // linker keeps them.
    static const bool done = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString fallbackName = QStringLiteral("questionmark.square.dashed");

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// The cache is keyed by the resolved name, so all unknown names share the placeholder's renderer.
// Renderers stay in the cache for the life of the process; callers must not delete them.
QSvgRenderer *renderer(const QString &name)
{
    initSymbolResources();
    static QHash<QString, QSvgRenderer *> cache;
    const QString key = SymbolIcon::has(name) ? name : fallbackName;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, new QSvgRenderer(resourcePath(key)));
    return *it;
}

// The drawings paint in black and cut holes in pure red: alpha minus red
// (premultiplied) is the coverage, then the whole takes `color`.
QImage tinted(const QImage &drawing, const QColor &color)
{
    QImage out(drawing.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(drawing.devicePixelRatio());
    const QRgb c = color.rgba();
    const int ca = qAlpha(c);
    for (int y = 0; y < drawing.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < drawing.width(); ++x) {
            // Opaque black gives 255 - 0 = 255, full coverage; opaque red gives 255 - 255 = 0, a
            // hole. An edge pixel half red over black gives 255 - 128 = 127.
            const int coverage = qMax(0, qAlpha(src[x]) - qRed(src[x]));
            const int a = coverage * ca / 255;
            // The format is premultiplied, so each channel is scaled by the final alpha: red 200
            // with alpha 128 is stored as 200 * 128 / 255 = 100.
            dst[x] = qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, a);
        }
    }
    return out;
}

class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4f);
        SymbolIcon::paint(painter, rect, m_name, c);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined contents, and the symbol does not cover all of it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool SymbolIcon::has(const QString &name)
{
    initSymbolResources();
    // Refusing a slash limits names to files directly in the folder, the same set that names()
    // lists.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(resourcePath(name));
}

QStringList SymbolIcon::names()
{
    initSymbolResources();
    QStringList result;
    const QStringList files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Only the 4 characters of ".svg" go, since names contain dots themselves: "star.fill.svg"
    // becomes "star.fill".
    for (const QString &file : files)
        result.append(file.chopped(4));
    return result;
}

QImage SymbolIcon::image(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    // The image is made in device pixels: 16 logical pixels at a ratio of 1.5 give 24.
    const int device = qMax(1, qRound(pixelSize * devicePixelRatio));
    QImage drawing(device, device, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    {
        QPainter p(&drawing);
        p.setRenderHint(QPainter::Antialiasing);
        renderer(name)->render(&p, QRectF(0, 0, device, device));
    }
    // Set only after drawing. With the ratio already in place the painter would scale its
    // coordinates, and the device-sized rectangle would run past the image.
    drawing.setDevicePixelRatio(devicePixelRatio);
    return tinted(drawing, color);
}

QPixmap SymbolIcon::pixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio)
{
    return QPixmap::fromImage(image(name, color, pixelSize, devicePixelRatio));
}

void SymbolIcon::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Rounded up so that the image is not smaller than its target in logical size: a side of 12.5
    // renders at 13 and is drawn into 12.5.
    const QImage img = image(name, color, qCeil(side), dpr);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->drawImage(target, img);
}

QIcon SymbolIcon::icon(const QString &name, const QColor &color)
{
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}
