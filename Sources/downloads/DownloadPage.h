#pragma once

#include "AppEnvironment.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class DownloadManager;
class DownloadTaskRow;
class ProcessRunner;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The downloads page: a link field, the error line and this page's tasks.
// Each page has its own manager, so a page built anew starts empty; the
// downloads it started keep running in the application's process runner.
class DownloadPage : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadPage(const AppEnvironment &env, QWidget *parent = nullptr);

    DownloadManager *manager() const { return m_manager; }

private:
    void startDownload();
    void updateStartButton();
    void showError();
    void showTasks();

    AppEnvironment m_env;
    ProcessRunner *m_ownRunner = nullptr; // only when the environment has none
    DownloadManager *m_manager = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_start = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QHash<QUuid, DownloadTaskRow *> m_rows;
};
