#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

// Runs `handler` with the future's result on the context's thread once it
// is ready; never after the context is gone.
template<typename T, typename Handler>
void whenFinished(QObject *context, QFuture<T> future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         handler(watcher->result());
                     });
    watcher->setFuture(std::move(future));
}
