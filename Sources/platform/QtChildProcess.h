#pragma once

#include "ChildProcess.h"

#include <QProcess>

// ChildProcess over QProcess with merged channels.
class QtChildProcess : public ChildProcess
{
    Q_OBJECT
public:
    explicit QtChildProcess(QObject *parent = nullptr);

    // Launches and waits until the program runs or has failed to.
    bool start(const QString &program, const QStringList &arguments, QString *error);

    bool isRunning() const override;
    void terminate() override;

private:
    void forwardOutput();

    QProcess m_process;
};
