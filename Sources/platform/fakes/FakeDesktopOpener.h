#pragma once

#include "../gui/DesktopOpener.h"

#include <QList>

// Records what would have been opened; `result` is what the desktop answers.
class FakeDesktopOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return result;
    }

    void revealFile(const QUrl &file) override { revealedFiles.append(file); }

    QList<QUrl> openedUrls;
    QList<QUrl> revealedFiles;
    bool result = true;
};
