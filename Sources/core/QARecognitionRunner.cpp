#include "QARecognitionRunner.h"

QARecognitionRunner::QARecognitionRunner(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

QARecognitionRunner::~QARecognitionRunner()
{
    cancel();
    m_pool.waitForDone();
}

void QARecognitionRunner::start(std::shared_ptr<const QARecognizer> recognizer, const QString &text)
{
    const quint64 run = ++m_run;
    m_running = true;
    m_pool.clear(); // a start that has not begun is outdated
    m_pool.start([this, run, recognizer = std::move(recognizer), text] {
        std::optional<QARecognition> match = recognizer->recognize(text);
        // Back on this object's thread; the destructor waits for this task,
        // so the object is still there to post to.
        QMetaObject::invokeMethod(
            this,
            [this, run, match = std::move(match)] {
                if (run != m_run)
                    return;
                m_running = false;
                Q_EMIT recognized(match);
            },
            Qt::QueuedConnection);
    });
}

void QARecognitionRunner::cancel()
{
    ++m_run;
    m_running = false;
    m_pool.clear();
}
