#pragma once

#include "DownloadBrowser.h"
#include "DownloadTask.h"
#include "DownloadTools.h"
#include "Utf8StreamDecoder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

class ChildProcess;
struct ProcessExit;
class DesktopOpener;
class ProcessRunner;

// Turns pasted links into yt-dlp runs and their output into task progress
// and results. The processes belong to the runner, which outlives this
// manager: a download keeps going when its page is gone, only unseen.
class DownloadManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<DownloadTask> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
public:
    // `opener` may be null: revealing then does nothing.
    DownloadManager(ProcessRunner &runner, DesktopOpener *opener, DownloadTools tools = DownloadTools::standard(),
                    QObject *parent = nullptr);

    // Newest first.
    const QList<DownloadTask> &tasks() const { return m_tasks; }
    // Why the last start made no task; empty once a start passes the link check.
    QString errorMessage() const { return m_errorMessage; }

    void start(const QString &urlString, const QUrl &destination, DownloadBrowser browser = DownloadBrowser::None);
    // Stops a running task's process; the task becomes cancelled.
    void cancel(const DownloadTask &task);
    // Drops a task's record, unless its process has not been seen exiting yet.
    void remove(const DownloadTask &task);
    // Shows the saved file in the file manager when it is a file inside the task's folder.
    void open(const DownloadTask &task);

    // yt-dlp's arguments for one download, run inside the task's own
    // folder; `ffmpeg` is the media tool's path when found.
    static QStringList arguments(const std::optional<QString> &ffmpeg, DownloadBrowser browser, const QString &link);
    // The hidden folder, inside the download folder, in which a task's run
    // works; its finished file is moved out of it into the download folder,
    // and it is removed when the run ends.
    static QString scratchName(const QUuid &id);
    // Every name scratchName() gives, and no other.
    static QRegularExpression scratchNames();

Q_SIGNALS:
    void tasksChanged();
    void errorMessageChanged();

private:
    // One launched process, from its launch until its exit is handled.
    struct Run
    {
        QPointer<ChildProcess> process;
        Utf8StreamDecoder decoder;
        QString pending; // output not yet ended by a line break
        std::optional<QString> outputPath; // as reported
        QString latestMessage;
    };

    void setErrorMessage(const QString &message);
    template<typename Change>
    void updateTask(const QUuid &id, Change change);
    const DownloadTask *findTask(const QUuid &id) const;

    void consume(const QUuid &id, const QString &text);
    void consumeLine(const QUuid &id, const QString &line);
    void finish(const QUuid &id, const ProcessExit &exit);

    ProcessRunner &m_runner;
    DesktopOpener *m_opener;
    DownloadTools m_tools;
    QList<DownloadTask> m_tasks;
    QString m_errorMessage;
    QHash<QUuid, Run> m_runs;
    QHash<QUuid, QUrl> m_destinations; // each task's folder, for reveal
};
