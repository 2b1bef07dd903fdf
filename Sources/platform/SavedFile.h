#pragma once

#include <QString>
#include <QUrl>

// A file that a program left in its scratch folder, moved out into the
// folder that holds the scratch folder.
struct SavedFile
{
    QString name; // its name in the scratch folder
    // Where it is now, exactly (see FileUrl.h); another name when its own was taken.
    QUrl url;
};
