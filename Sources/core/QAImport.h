#pragma once

#include "QAEntry.h"
#include "QARecognizer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class FileChooser;

// Reading a Q&A list from a CSV or JSON file and merging it into the list.
// Everything but the panel is free of shared state, so it runs off the main
// thread.
//
// An import is refused, leaving the list as it was, when the file or the
// list it would make is over a bound: the whole list is loaded, prepared
// for recognition and written on the main thread at every launch and edit,
// and these bounds keep each of those steps short. The list's size is that
// of its export, a file the user can see.
class QAImport
{
public:
    static constexpr qint64 maxFileSize = qint64(1) << 20;
    static constexpr qsizetype maxEntries = 5000;          // in the file, and in the list after the merge
    static constexpr qint64 maxListSize = qint64(1) << 20; // the list's export (QACsvCodec::encode) after the merge

    static QStringList nameFilters();
    // Shows the open panel; nothing when it was cancelled.
    static std::optional<QString> chooseFile(FileChooser &chooser);

    // A file's entries, or why nothing is imported from it.
    struct Read
    {
        QList<QAEntry> entries;
        QString failure; // the message to show; empty when the file was read
    };
    // Reads the file (a regular one of at most maxFileSize bytes) and decodes it.
    static Read readFile(const QString &path);
    // A ".json" file (any letter case) that parses as JSON must be an array
    // of entries, which keep their ids; any other file is CSV text in UTF-8
    // or GB18030. A file that is not text gives nothing.
    static Read decode(const QString &fileName, const QByteArray &data);

    // The list after an import, ready to be published and stored.
    struct Merged
    {
        std::optional<QList<QAEntry>> imported; // the file's entries; none when it gave none
        QList<QAEntry> entries;   // the list after the merge
        bool changed = false;     // entries differ from the list merged into
        QByteArray json;          // entries in their stored form
        QARecognizer recognizer;  // prepared for entries
        bool refused = false;     // the file failed or the list would pass a bound: apply nothing
        QString message;          // why nothing was imported, or empty
    };
    // Merges (see merge) and checks the result against the bounds.
    static Merged mergeWithinBounds(const QList<QAEntry> &list, const QList<QAEntry> &imported);
    // readFile, then mergeWithinBounds into `list`.
    static Merged importFile(const QString &path, const QList<QAEntry> &list);

    // Adds imported entries by normalised question: an entry replaces the
    // first one with the same normalised question in place, whole, or is
    // appended. Entries with a blank question are skipped. An imported id
    // that another entry of the list already has is replaced by a fresh one.
    // Returns how many were merged.
    static qsizetype merge(QList<QAEntry> &entries, const QList<QAEntry> &imported);

    // "导入失败：" + the reason + that nothing was imported.
    static QString failureMessage(const QString &reason);
};
