#include "QtClipboard.h"

#include "X11Windows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

QtClipboard::QtClipboard(QObject *parent)
    : Clipboard(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { bumpChangeCount(); });
}

ClipboardSnapshot QtClipboard::snapshot()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    // One TARGETS request here; each format is fetched when first read.
    const QStringList formats = data ? data->formats() : QStringList();
    QPointer<QtClipboard> self(this);
    return ClipboardSnapshot(ClipboardSnapshot::Source{
        formats,
        [](const QString &format) {
            const QMimeData *current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            return current ? current->data(format) : QByteArray();
        },
        [self]() -> std::optional<RunningApplication> { return self ? self->owner() : std::nullopt; },
    });
}

void QtClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    const int before = changeCount();
    m_written = data.get();
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    // Qt announces our own change at once; make sure of it all the same.
    if (changeCount() == before)
        bumpChangeCount();
}

bool QtClipboard::holdsOwnWrite() const
{
    // QClipboard hands back the very object we set only while we own the
    // selection with it (on X11: ownsClipboard() with that data).
    return m_written && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == m_written.data();
}

std::optional<RunningApplication> QtClipboard::owner()
{
    if (QGuiApplication::clipboard()->ownsClipboard())
        return m_resolver.currentProcess();
    if (!m_x11Checked) {
        m_x11Checked = true;
        m_x11 = X11Windows::open();
    }
    if (!m_x11) {
        // Without X11 the clipboard only holds what this process put there.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data && !data->formats().isEmpty())
            return m_resolver.currentProcess();
        return std::nullopt;
    }
    const auto window = m_x11->windowClass(m_x11->selectionOwner("CLIPBOARD"));
    if (!window)
        return std::nullopt;
    return m_resolver.fromWindow(*window);
}
