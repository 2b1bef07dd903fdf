#pragma once

// Screenshots kept in the build folder for a person to look at (CTest
// attaches them to the test that defines MIRELO_SCREENSHOT_DIR), and pixel
// counts that tell whether something was drawn at all.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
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

// Whether a word-wrapped label is as high and wide as its whole text needs
// and lies whole inside `page`: nothing of the text is cut off.
inline bool showsWholeText(const QLabel *label, const QWidget *page)
{
    const QRect inside = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(inside, Qt::TextWordWrap, label->text());
    return needed.height() <= inside.height() && needed.width() <= inside.width()
        && label->height() >= label->heightForWidth(label->width())
        && page->rect().contains(QRect(label->mapTo(page, QPoint(0, 0)), label->size()));
}
