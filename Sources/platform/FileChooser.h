#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Modal open and save panels. Filters are name filters in the form
// "逗号分隔文本 (*.csv)"; the first one is preselected. Each file panel
// returns the chosen path, or nothing when the user cancelled.
class FileChooser
{
public:
    virtual ~FileChooser() = default;

    // One existing file.
    virtual std::optional<QString> openFile(const QStringList &nameFilters) = 0;
    // A file to write; `defaultName` fills the name field, and its suffix is
    // added when the user types a name without one.
    virtual std::optional<QString> saveFile(const QString &defaultName, const QStringList &nameFilters) = 0;

    // How the folder panel ended.
    struct FolderChoice
    {
        enum class Outcome {
            cancelled,
            chosen,
            // A folder was picked whose path as text leads elsewhere: its
            // name, or one above it, is not UTF-8 (see PathText.h).
            nameNotText,
        };
        Outcome outcome = Outcome::cancelled;
        QString path; // when chosen: without a trailing slash
    };
    // Exactly one folder, no files: the panel opens in `startFolder` (or the
    // nearest folder above it that exists) and its confirm button reads
    // `confirmTitle`.
    virtual FolderChoice chooseFolder(const QString &confirmTitle, const QString &startFolder) = 0;
};
