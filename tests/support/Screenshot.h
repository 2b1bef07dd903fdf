#pragma once

// Screenshots kept in the build folder for a person to look at (CTest
// attaches them to the test that defines MIRELO_SCREENSHOT_DIR), and pixel
// counts that tell whether something was drawn at all.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

inline QString saveScreenshot(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(MIRELO_SCREENSHOT_DIR));
    const QString path = QStringLiteral(MIRELO_SCREENSHOT_DIR "/") + name;
    image.save(path);
    return path;
}

inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    // Layouts still waiting for the event loop are applied first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return saveScreenshot(widget->grab().toImage(), name);
}

// Pixels that are clearly ink on a light ground (text glyphs); a higher
// `grayBelow` also counts text in a muted colour.
inline int darkPixels(const QImage &image, const QRect &area, int grayBelow = 120)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) < grayBelow;
    return count;
}

inline int pixelsOf(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += QColor(image.pixel(x, y)).rgb() == colour.rgb();
    return count;
}
