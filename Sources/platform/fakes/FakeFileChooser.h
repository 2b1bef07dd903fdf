/*
 * Stands in for the file panels without showing any: a test sets the result fields, runs the code
 * that asks, then reads the counters and the last arguments.
 */
#pragma once

#include "FileChooser.h"

// Answers every panel with the prepared path (nothing = cancelled) and
// records what was asked.
class FakeFileChooser : public FileChooser
{
public:
    std::optional<QString> openFile(const QStringList &nameFilters) override
    {
        ++openCalls;
        lastNameFilters = nameFilters;
        return openResult;
    }
    std::optional<QString> saveFile(const QString &defaultName, const QStringList &nameFilters) override
    {
        ++saveCalls;
        lastDefaultName = defaultName;
        lastNameFilters = nameFilters;
        return saveResult;
    }
    FolderChoice chooseFolder(const QString &confirmTitle, const QString &startFolder) override
    {
        ++folderCalls;
        lastConfirmTitle = confirmTitle;
        lastStartFolder = startFolder;
        return folderResult;
    }

    // An answer is not used up: it serves every later call until the test changes it.
    std::optional<QString> openResult;
    std::optional<QString> saveResult;
    FolderChoice folderResult;
    int openCalls = 0;
    int saveCalls = 0;
    int folderCalls = 0;
    QString lastConfirmTitle;
    QString lastStartFolder;
    QString lastDefaultName;
    // Shared by openFile() and saveFile(), so it holds the filters of whichever ran last.
    QStringList lastNameFilters;
};
