#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

// Keeps an image of `widget` in the build folder; CTest attaches it to the test.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(MIRELO_SCREENSHOT_DIR));
    const QString path = QStringLiteral(MIRELO_SCREENSHOT_DIR "/") + name;
    // Layouts still waiting for the event loop are applied first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget->grab().save(path);
    return path;
}
