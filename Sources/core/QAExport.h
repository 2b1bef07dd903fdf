#pragma once

#include "QAEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class FileChooser;

// Writing the Q&A list, or the empty template, as a CSV file. Everything but
// the panel is free of shared state, so it runs off the main thread.
class QAExport
{
public:
    static QStringList nameFilters();
    // "问答导入模板.csv" for the template, "Mirelo问答.csv" for the list.
    static QString defaultFileName(bool asTemplate);
    // Shows the save panel; nothing when it was cancelled.
    static std::optional<QString> chooseFile(FileChooser &chooser, bool asTemplate);

    // Replaces the file atomically: a failed write leaves the old file whole.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Writes the entries (no entries: the template). Empty when written,
    // else the message to show: "导出失败：" and why.
    static QString write(const QString &path, const QList<QAEntry> &entries);
};
