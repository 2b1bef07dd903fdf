#include "AuthBackground.h"

#include "Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace AuthBackground {

namespace {
// The disc: 420 across, its centre 260 right of and 270 above the centre of
// the 420 x 876 screen, that is 470 from the left and 168 from the top.
constexpr qreal discRadius = 210;
constexpr qreal discOffsetX = 260;
constexpr qreal discTop = 168;
constexpr qreal discOpacity = 0.055;
// A blur of radius 2 softens the rim over a few pixels.
constexpr qreal rimWidth = 4;
} // namespace

QImage render(const QSize &size, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, size.width(), size.height());

    QLinearGradient wash(bounds.topLeft(), bounds.bottomLeft());
    wash.setColorAt(0.0, QColor::fromRgbF(0.988f, 0.996f, 1.0f));
    wash.setColorAt(0.5, QColor::fromRgbF(0.96f, 0.98f, 1.0f));
    wash.setColorAt(1.0, QColor::fromRgbF(0.93f, 0.96f, 1.0f));
    painter.fillRect(bounds, wash);

    // Placed from the horizontal centre, so a wider window keeps it at the
    // same place relative to the centred form.
    const QPointF centre(bounds.width() / 2 + discOffsetX, discTop);
    QColor disc = Theme::authPrimaryEnd();
    disc.setAlphaF(float(discOpacity));
    QColor clear = disc;
    clear.setAlphaF(0);
    QRadialGradient fill(centre, discRadius + rimWidth / 2);
    fill.setColorAt(0, disc);
    fill.setColorAt((discRadius - rimWidth / 2) / (discRadius + rimWidth / 2), disc);
    fill.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, discRadius + rimWidth / 2, discRadius + rimWidth / 2);
    return image;
}

} // namespace AuthBackground
