#pragma once

// The life of one download. Finished, failed and cancelled are final.
enum class DownloadTaskState { Queued, Running, Finished, Failed, Cancelled };

inline bool isFinal(DownloadTaskState state)
{
    return state == DownloadTaskState::Finished || state == DownloadTaskState::Failed
        || state == DownloadTaskState::Cancelled;
}
