#pragma once

#include "../gui/DesktopOpener.h"

#include <QList>
#include <QStringList>

// Records what would have been opened; `result` is what the desktop answers.
class FakeDesktopOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return result;
    }

    void revealFile(const QString &path) override { revealedFiles.append(path); }

    QList<QUrl> openedUrls;
    QStringList revealedFiles;
    bool result = true;
};
