#pragma once

#include "BuildConfig.h"
#include "Clipboard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QMimeData>
#include <memory>
#include <optional>

// In-memory clipboard for store tests. Setting content or writing bumps the
// counter at once, as a change by another program or our own write would.
// `snapshots` counts content reads, so a test can show an idle poll reads none.
// read() answers at once, unless `deferReads` is set: then it takes what the
// clipboard holds at the call (the asked formats only, as the real reader
// does) and hands it over at answerRead().
class FakeClipboard : public Clipboard
{
public:
    using Clipboard::Clipboard;

    void read(const QStringList &formats, QObject *context, ReadDone done) override
    {
        readRequests.append(formats);
        if (!deferReads) {
            Clipboard::read(formats, context, std::move(done));
            return;
        }
        QStringList offered;
        QHash<QString, QByteArray> bytes;
        if (m_content) {
            offered = m_content->formats();
            for (const QString &format : formats) {
                if (offered.contains(format))
                    bytes.insert(format, m_content->data(format));
            }
        }
        const auto from = owner;
        m_pending.append({ClipboardSnapshot::fromRead(offered, bytes, [from] { return from; }), context,
                          std::move(done)});
    }
    // Answers the oldest deferred read; false when none is waiting.
    bool answerRead()
    {
        if (m_pending.isEmpty())
            return false;
        const PendingRead read = m_pending.takeFirst();
        if (read.context)
            read.done(read.snapshot);
        return true;
    }
    qsizetype pendingReads() const { return m_pending.size(); }

    ClipboardSnapshot snapshot() override
    {
        ++snapshots;
        if (!m_content)
            return ClipboardSnapshot();
        return ClipboardSnapshot::fromMimeData(*m_content, owner);
    }

    void setMimeData(std::unique_ptr<QMimeData> data) override
    {
        m_content = std::shared_ptr<QMimeData>(std::move(data));
        owner = ownApplication;
        writes.append(m_content);
        m_holdsOwnWrite = true;
        bumpChangeCount();
    }

    bool holdsOwnWrite() const override { return m_holdsOwnWrite; }

    // Another program put this on the clipboard (not recorded as a write);
    // `from` may be this application: a copy from one of its text fields.
    void setContent(std::unique_ptr<QMimeData> data, std::optional<RunningApplication> from = std::nullopt)
    {
        m_content = std::shared_ptr<QMimeData>(std::move(data));
        owner = std::move(from);
        m_holdsOwnWrite = false;
        bumpChangeCount();
    }
    void setText(const QString &text, std::optional<RunningApplication> from = std::nullopt)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        setContent(std::move(data), std::move(from));
    }
    // The owner went away or cleared the clipboard.
    void clear()
    {
        m_content.reset();
        owner.reset();
        m_holdsOwnWrite = false;
        bumpChangeCount();
    }
    // A change notice with the content unchanged.
    void bump() { bumpChangeCount(); }

    const QMimeData *content() const { return m_content.get(); }

    std::optional<RunningApplication> owner;
    // Owner after our own write.
    RunningApplication ownApplication{BuildConfig::bundleId(), QStringLiteral("Mirelo"), 1, true};
    QList<std::shared_ptr<QMimeData>> writes;
    int snapshots = 0;
    bool deferReads = false;
    QList<QStringList> readRequests; // the formats of each read(), in order

private:
    struct PendingRead
    {
        ClipboardSnapshot snapshot;
        QPointer<QObject> context;
        ReadDone done;
    };
    QList<PendingRead> m_pending;
    std::shared_ptr<QMimeData> m_content;
    bool m_holdsOwnWrite = false;
};
