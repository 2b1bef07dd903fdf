#pragma once

#include "ApplicationResolver.h"
#include "Clipboard.h"

#include <QMimeData>
#include <QPointer>

// The system clipboard through QClipboard (the CLIPBOARD selection on X11).
// The counter follows QClipboard::dataChanged, which X11 delivers once per
// change of owner, also while the application is in the background.
class QtClipboard : public Clipboard
{
    Q_OBJECT
public:
    explicit QtClipboard(QObject *parent = nullptr);

    ClipboardSnapshot snapshot() override;
    void setMimeData(std::unique_ptr<QMimeData> data) override;
    bool holdsOwnWrite() const override;

private:
    std::optional<RunningApplication> owner();

    ApplicationResolver m_resolver;
    std::optional<X11Windows> m_x11;
    bool m_x11Checked = false;
    QPointer<QMimeData> m_written; // deleted by QClipboard once anyone else takes the clipboard
};
