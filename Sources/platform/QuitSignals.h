#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal
// going away) as a signal on the thread that made this object, so the
// program can quit the normal way instead of ending on the spot. The
// handler only writes a byte to a pipe. One at a time in a process; until
// it is destroyed, these signals no longer end the process by themselves.
// SIGINT and SIGHUP stay ignored when they were ignored at start.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override; // the handlers from before come back

    // False when the pipe could not be made or another one is installed:
    // the signals then act as they did before.
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Once for signals that arrive together.
    void received();

private:
    void drain();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
