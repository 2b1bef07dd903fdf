#pragma once

#include "ClipboardSnapshot.h"

#include <QObject>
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
