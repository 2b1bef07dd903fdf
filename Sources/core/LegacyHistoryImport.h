#pragma once

#include "ClipboardItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class FileChooser;

// The import of the earlier product's history: find the file (or let the
// user pick one), read it, and put the entries the history does not hold yet
// at its front. Keeps no state; the store applies the outcome.
class LegacyHistoryImport
{
public:
    LegacyHistoryImport() = delete;

    static constexpr int historyCap = 500;

    struct Outcome
    {
        // The new history; nothing when the history stays as it is.
        std::optional<QList<ClipboardItem>> items;
        // The new import message; nothing when it stays as it is (a cancelled panel).
        std::optional<QString> message;
    };

    // Where the earlier product kept its clipboard tab.
    static QString defaultLocation();
    static QStringList nameFilters(); // for the open panel

    // The default file when it exists, else the one picked in the panel;
    // nothing when the panel was cancelled.
    static std::optional<QString> chooseFile(FileChooser &chooser, const QString &defaultPath = defaultLocation());
    // chooseFile, then importFile.
    static Outcome run(const QList<ClipboardItem> &history, const QString &imagesFolder, FileChooser &chooser,
                       const QString &defaultPath = defaultLocation());
    // The same for a file already chosen.
    static Outcome importFile(const QList<ClipboardItem> &history, const QString &imagesFolder,
                              const QString &filePath);

    // "kind|text|imagePath": what makes two entries the same for the import.
    static QString identity(const ClipboardItem &item);
    static QString identity(ClipKind kind, const QString &text, const QString &imagePath);
    // The new entries, in file order, in front of the history, cut to
    // historyCap. Which entries are new the load decides, against the
    // history as it was: entries repeated inside the file all count as new.
    static QList<ClipboardItem> merge(const QList<ClipboardItem> &history, const QList<ClipboardItem> &fresh);
    static QString successMessage(int added, int skipped);
};
