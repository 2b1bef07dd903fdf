#include "QtChildProcess.h"

QtChildProcess::QtChildProcess(QObject *parent) : ChildProcess(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &QtChildProcess::forwardOutput);
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Whatever is still buffered belongs before the exit.
        forwardOutput();
        Q_EMIT exited(status == QProcess::NormalExit ? code : -1);
    });
}

bool QtChildProcess::start(const QString &program, const QStringList &arguments, QString *error)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    // Read-only: the program gets no input to wait for.
    m_process.start(QIODevice::ReadOnly);
    if (m_process.waitForStarted(-1))
        return true;
    if (error)
        *error = m_process.errorString();
    return false;
}

bool QtChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void QtChildProcess::terminate()
{
    m_process.terminate();
}

void QtChildProcess::forwardOutput()
{
    const QByteArray bytes = m_process.readAll();
    if (!bytes.isEmpty())
        Q_EMIT outputReceived(bytes);
}
