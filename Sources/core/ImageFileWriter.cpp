/*
 * Queues file writes on a thread pool, and the destructor waits until all of them have ended.
 */
#include "ImageFileWriter.h"

#include <QDir>
#include <QFile>

ImageFileWriter::ImageFileWriter()
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

ImageFileWriter::~ImageFileWriter()
{
    finish();
}

void ImageFileWriter::writeNow(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes); // a failed write still gives the entry
}

void ImageFileWriter::write(const QString &folder, const QString &path, const QByteArray &bytes)
{
    // Only the last folder is remembered; going back to an earlier one calls mkpath() again, which
    // succeeds for a folder that exists.
    if (folder != m_madeFolder) {
        QDir().mkpath(folder);
        m_madeFolder = folder;
    }
    m_pool.start([path, bytes] { writeNow(path, bytes); });
}

void ImageFileWriter::finish()
{
    m_pool.waitForDone();
}
