#pragma once

#include "QAEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class FileChooser;

// Writing the Q&A list, or the empty template, as a CSV file.
class QAExport
{
public:
    static QStringList nameFilters();
    // "问答导入模板.csv" for the template, "Mirelo问答.csv" for the list.
    static QString defaultFileName(bool asTemplate);

    // Replaces the file atomically: a failed write leaves the old file whole.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Shows the save panel and writes the list (the header alone for the
    // template). False when the panel was cancelled or the write failed.
    static bool chooseAndWrite(FileChooser &chooser, const QList<QAEntry> &entries, bool asTemplate);
};
