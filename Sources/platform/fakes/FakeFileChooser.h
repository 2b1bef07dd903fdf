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

    std::optional<QString> openResult;
    std::optional<QString> saveResult;
    int openCalls = 0;
    int saveCalls = 0;
    QString lastDefaultName;
    QStringList lastNameFilters;
};
