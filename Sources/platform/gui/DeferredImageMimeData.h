#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMimeData>

// A picture put on the clipboard while it is decoded, and encoded as PNG, on
// a worker thread. Given a plain QImage, Qt would decode the file on the
// window's thread at once and encode PNG there whenever another program
// pastes: for a 4K screenshot, a freeze of a few hundred milliseconds each
// time. A request that comes before the work is done waits for it.
class DeferredImageMimeData : public QMimeData
{
public:
    // `encoded`: image data in any format Qt reads.
    explicit DeferredImageMimeData(QByteArray encoded);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    struct Prepared
    {
        QImage image;
        QByteArray png;
    };
    QFuture<Prepared> m_prepared;
};
