#pragma once

#include "ClipboardItem.h"

#include <QString>
#include <functional>
#include <optional>

class ClipboardSnapshot;
class SettingsStore;
class Workspace;

// Turns what the clipboard holds into a history entry: a non-blank text
// (or link) first, else a list of copied files, else an image. Reads the
// capture settings at the moment of use; writes captured RTF and images
// into the folders it is given.
class ClipboardCapture
{
public:
    struct Folders
    {
        std::function<QString()> images;   // created when asked for
        std::function<QString()> richData; // created when asked for
    };

    struct Result
    {
        std::optional<ClipboardItem> item;
        // The trimmed text of a captured text or link entry, for Q&A recognition.
        std::optional<QString> capturedText;
        // A picture still to be converted and written: that takes a large
        // screenshot a few hundred milliseconds, so it runs off the window's
        // thread. Gives the entry, or none when the data does not decode.
        std::function<std::optional<ClipboardItem>()> pendingImage;
    };

    static QString fileNameSeparator(); // "、"
    static QString imageTitle();        // "图片"
    // Text and HTML go into the history file and every upload: a copy whose
    // text and HTML together are larger is not kept.
    static constexpr qint64 maxTextAndHtmlBytes = 8 * 1024 * 1024;

    ClipboardCapture(Workspace &workspace, SettingsStore &settings);

    // Content marked secret by its source yields nothing, and so does a copy
    // above maxTextAndHtmlBytes: neither makes a file-list or image entry.
    Result capture(const ClipboardSnapshot &snapshot, const QString &lastExternalApplicationName,
                   const Folders &folders) const;

    // A text that parses as a URL reference with the scheme http, https or ftp (any case).
    static bool looksLikeURL(const QString &text);
    // The application the content came from: its declared source, else the
    // clipboard owner, else the frontmost other application, else the last
    // other application that was active.
    QString sourceName(const ClipboardSnapshot &snapshot, const QString &lastExternalApplicationName) const;

private:
    std::optional<Result> captureText(const ClipboardSnapshot &snapshot, const QString &text,
                                      const QString &lastExternalApplicationName, const Folders &folders) const;
    std::optional<ClipboardItem> captureFiles(const ClipboardSnapshot &snapshot,
                                              const QString &lastExternalApplicationName) const;
    std::function<std::optional<ClipboardItem>()> captureImage(const ClipboardSnapshot &snapshot,
                                                               const QString &lastExternalApplicationName,
                                                               const Folders &folders) const;
    bool setting(const char *key) const;
    bool isOwnApplication(const QString &bundleIdentifier, bool isCurrentProcess) const;

    Workspace &m_workspace;
    SettingsStore &m_settings;
};
