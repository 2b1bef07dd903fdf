#pragma once

#include <QDir>
#include <QWidget>

// Keeps an image of `widget` in the build folder; CTest attaches it to the test.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(MIRELO_SCREENSHOT_DIR));
    const QString path = QStringLiteral(MIRELO_SCREENSHOT_DIR "/") + name;
    widget->grab().save(path);
    return path;
}
