#pragma once

#include "DownloadCard.h"
#include "DownloadTask.h"

#include <functional>

class LineLimitedLabel;
class QLabel;
class QProgressBar;
class QPushButton;

// One task in the downloads list: state icon, title and link, a progress
// bar while running, the status text, and the buttons its state allows. It
// keeps nothing of its own: the page hands it each new version of the task.
class DownloadTaskRow : public DownloadCard
{
    Q_OBJECT
public:
    DownloadTaskRow(const DownloadTask &task, std::function<void()> onCancel, std::function<void()> onOpen,
                    std::function<void()> onRemove, QWidget *parent = nullptr);

    void setTask(const DownloadTask &task);
    const DownloadTask &task() const { return m_task; }

    // "下载中 42%" while running with progress, else the message or "排队中".
    static QString statusText(const DownloadTask &task);
    // The whole percent that the downloader reported (0.29 gives 29).
    static int wholePercent(double progress);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *revealButton() const { return m_reveal; }
    QPushButton *removeButton() const { return m_remove; }
    QProgressBar *progressBar() const { return m_progress; }
    LineLimitedLabel *statusLabel() const;

private:
    DownloadTask m_task;
    QLabel *m_iconTile = nullptr;
    LineLimitedLabel *m_title = nullptr;
    LineLimitedLabel *m_source = nullptr;
    QProgressBar *m_progress = nullptr;
    LineLimitedLabel *m_status = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_remove = nullptr;
};
