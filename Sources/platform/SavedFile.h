#pragma once

#include <QString>

// A file that a program left in its scratch folder, moved out into the
// folder that holds the scratch folder.
struct SavedFile
{
    QString name; // its name in the scratch folder
    QString path; // where it is now; another name when its own was taken
};
