#pragma once

#include "DownloadTaskState.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One download as the downloads page shows it; only the download manager
// changes it. `id`, `sourceURL`, `startedAt` and `title` never change,
// `progress` only grows (0 to 1) and `outputURL` is set only on a finished task.
struct DownloadTask
{
    QUuid id;
    QString sourceURL; // the link as handed to the downloader
    QDateTime startedAt;
    QString title; // the link's host, or "正在准备下载"
    DownloadTaskState state = DownloadTaskState::Queued;
    double progress = 0.0;
    QString message;
    std::optional<QUrl> outputURL;
};

Q_DECLARE_METATYPE(DownloadTask)
