#pragma once

#include "QARecognition.h"
#include "QARecognizer.h"

#include <QObject>
#include <QThreadPool>
#include <memory>
#include <optional>

// Recognises long texts on a worker thread. Recognising a few megabytes
// (a copied log) takes a noticeable time; a short question is recognised
// faster than a thread starts, so it stays with the caller. Only the latest
// start reports: a newer start or cancel() drops the one before.
class QARecognitionRunner : public QObject
{
    Q_OBJECT
public:
    // Longer texts are for start(); shorter ones are recognised in place.
    static constexpr qsizetype inPlaceLimit = 64 * 1024;
    static bool takesLong(const QString &text) { return text.size() > inPlaceLimit; }

    explicit QARecognitionRunner(QObject *parent = nullptr);
    ~QARecognitionRunner() override; // waits for a recognition under way

    // Recognises `text` with `recognizer`; recognized() follows on this
    // object's thread unless something newer comes first.
    void start(std::shared_ptr<const QARecognizer> recognizer, const QString &text);
    void cancel();
    // Whether a result is still to come.
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void recognized(const std::optional<QARecognition> &match);

private:
    QThreadPool m_pool; // one thread: a start replaces a start still waiting
    quint64 m_run = 0;
    bool m_running = false;
};
