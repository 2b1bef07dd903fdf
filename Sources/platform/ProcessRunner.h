#pragma once

#include "ChildProcess.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Starts external programs directly (no shell: every argument reaches the
// program unchanged). The runner owns the processes it starts and keeps them
// until they exit, so they outlive whoever asked for them.
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProcessRunner() override = default;

    // The started process, or nullptr with `error` set when it could not be launched.
    virtual ChildProcess *start(const QString &program, const QStringList &arguments, QString *error) = 0;
};
