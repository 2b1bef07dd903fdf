#pragma once

#include <QUrl>

// Hands links and files to the desktop. Opening a file hands it over as a
// document to its default application; nothing is ever run directly.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;

    // Opens a web link in the default browser or a local file (file: URL)
    // with its default application. False when the desktop refused.
    virtual bool openUrl(const QUrl &url) = 0;

    // Shows the file (a file: URL, which names any path exactly) selected in
    // the file manager (or, when the desktop has none that can select, its
    // folder). The file itself is never opened.
    virtual void revealFile(const QUrl &file) = 0;
};
