#include "DeferredImageMimeData.h"

#include "ImageCodec.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString qtImageType = QStringLiteral("application/x-qt-image");
const QString pngType = QStringLiteral("image/png");
} // namespace

DeferredImageMimeData::DeferredImageMimeData(QByteArray encoded)
    : m_prepared(QtConcurrent::run([encoded = std::move(encoded)] {
          Prepared prepared;
          prepared.image = ImageCodec::imageFromData(encoded);
          if (!prepared.image.isNull()) {
              QBuffer buffer(&prepared.png);
              buffer.open(QIODevice::WriteOnly);
              QImageWriter(&buffer, "png").write(prepared.image);
          }
          return prepared;
      }))
{
}

QStringList DeferredImageMimeData::formats() const
{
    // Qt offers every image type it writes for this one; asked for one, it
    // takes data() of that type first, so PNG comes ready made.
    return {qtImageType};
}

bool DeferredImageMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == qtImageType;
}

QVariant DeferredImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == pngType)
        return m_prepared.result().png;
    if (mimeType == qtImageType)
        return m_prepared.result().image;
    return QMimeData::retrieveData(mimeType, type);
}
