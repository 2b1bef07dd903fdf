#pragma once

#include "DesktopOpener.h"

// The desktop's default handlers, through QDesktopServices (xdg-open and the
// portal on Linux), and the file manager's org.freedesktop.FileManager1
// service for revealing. Needs a QGuiApplication.
class QtDesktopOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override;
    void revealFile(const QUrl &file) override;
};
