/*
 * Queues reports on a receiver object whose deletion discards those still waiting.
 */
#include "MainThreadReporter.h"

#include <QCoreApplication>
#include <QEvent>

MainThreadReporter::MainThreadReporter() : m_receiver(new QObject) {}

MainThreadReporter::~MainThreadReporter()
{
    cut();
}

void MainThreadReporter::post(std::function<void()> report)
{
    if (!report)
        return;
    // Held until the call is queued, so that cut() cannot delete the receiver in between.
    std::lock_guard lock(m_mutex);
    if (!m_receiver)
        return;
    ++m_pending;
    QMetaObject::invokeMethod(
        m_receiver,
        [this, report = std::move(report)] {
            --m_pending;
            report();
        },
        Qt::QueuedConnection);
}

void MainThreadReporter::deliverPosted()
{
    QObject *receiver = nullptr;
    {
        // Released before delivery: a report may call post(), which takes the same mutex.
        std::lock_guard lock(m_mutex);
        receiver = m_receiver;
    }
    if (receiver)
        QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

void MainThreadReporter::cut()
{
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(m_mutex);
        receiver = std::exchange(m_receiver, nullptr);
    }
    // Its posted reports go with it.
    delete receiver;
    // Dropped reports never ran their own decrement.
    m_pending = 0;
}
