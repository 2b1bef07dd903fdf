#pragma once

#include "ClipboardSnapshot.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QMimeData;

// The system clipboard. changeCount() moves on every change of content,
// our own writes included; polling it costs nothing, so read the content
// only after it moved.
class Clipboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int changeCount() const { return m_changeCount; }

    // The current content; asks the owner nothing until a read needs it.
    virtual ClipboardSnapshot snapshot() = 0;

    using ReadDone = std::function<void(const ClipboardSnapshot &)>;
    // Reads those of `formats` that are offered and hands `done`, on the
    // thread of `context`, a snapshot holding them: an owner that is slow or
    // silent, or a transfer of megabytes, holds up nobody. A format read from
    // that snapshot but not asked for here is empty and listed by its
    // missingFormats(). Nothing is called once `context` is gone. Here: at
    // once, with snapshot().
    virtual void read(const QStringList &formats, QObject *context, ReadDone done)
    {
        Q_UNUSED(formats);
        Q_UNUSED(context);
        done(snapshot());
    }
    // Replaces the whole content with all types of `data` at once.
    virtual void setMimeData(std::unique_ptr<QMimeData> data) = 0;
    // The content is still the data of this process's last setMimeData():
    // we own the clipboard with it, however the counter moved since. A copy
    // made elsewhere in this process (a text field's) is not our write.
    virtual bool holdsOwnWrite() const = 0;

Q_SIGNALS:
    // After changeCount() moved.
    void changed();

protected:
    void bumpChangeCount()
    {
        ++m_changeCount;
        Q_EMIT changed();
    }

private:
    int m_changeCount = 0;
};
