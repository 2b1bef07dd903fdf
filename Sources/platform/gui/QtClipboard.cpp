#include "QtClipboard.h"

#include "X11Windows.h"
#include "XcbSelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

QtClipboard::QtClipboard(QObject *parent)
    : Clipboard(parent)
{
    m_readThread.setMaxThreadCount(1);
    m_readThread.setExpiryTimeout(-1);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { bumpChangeCount(); });
}

QtClipboard::~QtClipboard()
{
    // A read under way gives up at once; its answer is never delivered.
    m_stopping = true;
    m_readThread.clear();
    m_readThread.waitForDone();
    m_reader.reset();
}

std::function<std::optional<RunningApplication>()> QtClipboard::ownerLookup()
{
    QPointer<QtClipboard> self(this);
    return [self]() -> std::optional<RunningApplication> { return self ? self->owner() : std::nullopt; };
}

ClipboardSnapshot QtClipboard::snapshot()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    // One TARGETS request here; each format is fetched when first read.
    const QStringList formats = data ? data->formats() : QStringList();
    return ClipboardSnapshot(ClipboardSnapshot::Source{
        formats,
        [](const QString &format) {
            const QMimeData *current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            return current ? current->data(format) : QByteArray();
        },
        ownerLookup(),
    });
}

void QtClipboard::read(const QStringList &formats, QObject *context, ReadDone done)
{
    // Our own content is at hand in Qt; without X11 Qt holds all there is.
    if (QGuiApplication::clipboard()->ownsClipboard() || !x11()) {
        done(snapshot());
        return;
    }
    QPointer<QObject> target(context);
    auto answer = std::make_shared<ReadDone>(std::move(done));
    m_readThread.start([this, formats, target, answer]() mutable {
        if (!m_readerOpened) {
            m_readerOpened = true;
            m_reader = XcbSelectionReader::open();
        }
        std::optional<XcbSelectionReader::Result> result;
        if (m_reader && !m_stopping) {
            m_reader->setTimeout(std::chrono::milliseconds(m_readTimeoutMs.load()));
            result = m_reader->read(formats, m_stopping);
        }
        // Delivered through this object, which outlives the thread.
        QMetaObject::invokeMethod(
            this,
            [this, target, answer = std::move(answer), result = std::move(result)] {
                if (!target)
                    return;
                if (!result) // no connection of our own: Qt reads it
                    (*answer)(snapshot());
                else
                    (*answer)(ClipboardSnapshot::fromRead(result->formats, result->data, ownerLookup()));
            },
            Qt::QueuedConnection);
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
    if (!x11()) {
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

X11Windows *QtClipboard::x11()
{
    if (!m_x11Checked) {
        m_x11Checked = true;
        m_x11 = X11Windows::open();
    }
    return m_x11 ? &*m_x11 : nullptr;
}
