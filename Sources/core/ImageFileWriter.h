#pragma once

#include <QByteArray>
#include <QString>
#include <QThreadPool>

// Writes the image files of one legacy import on worker threads, so making
// thousands of small files does not hold up reading the rest. Entries name
// their file whether or not it could be written, so nothing waits for a
// write except the end of the import: finish() (or the destructor) returns
// once every file is written or has failed.
class ImageFileWriter
{
public:
    ImageFileWriter();
    ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter &) = delete;
    ImageFileWriter &operator=(const ImageFileWriter &) = delete;

    // Creates the folder on first use; a failure is the write's own.
    void write(const QString &folder, const QString &path, const QByteArray &bytes);
    void finish();

    // One write on the calling thread.
    static void writeNow(const QString &path, const QByteArray &bytes);

private:
    QThreadPool m_pool;
    QString m_madeFolder;
};
