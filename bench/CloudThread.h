/*
 * Creates, uses and deletes the server in one worker thread. run() hands a functor to that
 * thread's event loop and blocks until it has finished, so functors may capture locals by
 * reference; calling run() from the worker itself would deadlock.
 */
#pragma once

#include "DevCloudServer.h"

#include <QObject>
#include <QThread>

// The local cloud service, living in a thread of its own.
class CloudThread
{
public:
    explicit CloudThread(const QString &dataDir)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([&] {
            m_cloud = new DevCloudServer(dataDir);
            m_cloud->setPasswordIterations(1000);
            m_cloud->setRecordRequests(false);
        });
    }
    ~CloudThread()
    {
        // This must come before quit(): without a running event loop the blocking call would never
        // return.
        run([&] { delete m_cloud; });
        m_thread.quit();
        m_thread.wait();
    }
    template<typename F>
    void run(F f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }
    DevCloudServer &cloud() { return *m_cloud; }

private:
    QThread m_thread;
    QObject m_context;
    DevCloudServer *m_cloud = nullptr;
};
