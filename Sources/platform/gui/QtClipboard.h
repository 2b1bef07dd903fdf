#pragma once

#include "ApplicationResolver.h"
#include "Clipboard.h"

#include <QMimeData>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>

class XcbSelectionReader;

// The system clipboard through QClipboard (the CLIPBOARD selection on X11).
// The counter follows QClipboard::dataChanged, which X11 delivers once per
// change of owner, also while the application is in the background.
// read() asks another program's clipboard on a thread and X connection of
// its own; what this process owns, or any clipboard without X11, Qt answers.
class QtClipboard : public Clipboard
{
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);
    ~QtClipboard() override;

    ClipboardSnapshot snapshot() override;
    void read(const QStringList &formats, QObject *context, ReadDone done) override;
    void setMimeData(std::unique_ptr<QMimeData> data) override;
    bool holdsOwnWrite() const override;

    // How long read() waits for each answer of the owner (5 s unless set).
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeoutMs = timeout.count(); }

private:
    std::optional<RunningApplication> owner();
    std::function<std::optional<RunningApplication>()> ownerLookup();
    X11Windows *x11();

    ApplicationResolver m_resolver;
    std::optional<X11Windows> m_x11;
    bool m_x11Checked = false;
    QPointer<QMimeData> m_written; // deleted by QClipboard once anyone else takes the clipboard

    // One thread, so reads run one after another on one connection.
    QThreadPool m_readThread;
    std::unique_ptr<XcbSelectionReader> m_reader; // used on m_readThread only
    bool m_readerOpened = false;                  // likewise
    std::atomic_bool m_stopping{false};
    std::atomic<qint64> m_readTimeoutMs{5000};
};
