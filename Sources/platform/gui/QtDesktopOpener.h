#pragma once

#include "DesktopOpener.h"

// The desktop's default handlers, through QDesktopServices (xdg-open and the
// portal on Linux). Needs a QGuiApplication.
class QtDesktopOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
