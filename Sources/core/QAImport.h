#pragma once

#include "QAEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class FileChooser;

// Reading a Q&A list from a CSV or JSON file and merging it into the list.
class QAImport
{
public:
    static QStringList nameFilters();

    // A ".json" file (any letter case) that decodes as an array of entries
    // gives those entries with their ids; anything else is read as UTF-8 CSV
    // (ill-formed bytes become U+FFFD).
    static QList<QAEntry> decode(const QString &fileName, const QByteArray &data);
    // The whole file; nothing when it is not a regular file or cannot be read.
    static std::optional<QByteArray> readFile(const QString &path);
    // Shows the open panel and reads and decodes the chosen file; nothing
    // when the panel was cancelled or the file could not be read.
    static std::optional<QList<QAEntry>> chooseAndRead(FileChooser &chooser);

    // Adds imported entries by normalised question: an entry replaces the
    // first one with the same normalised question in place, whole, or is
    // appended. Entries with a blank question are skipped. An imported id
    // that another entry of the list already has is replaced by a fresh one.
    static void merge(QList<QAEntry> &entries, const QList<QAEntry> &imported);
};
