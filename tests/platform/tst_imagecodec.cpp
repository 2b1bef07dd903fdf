/*
 * Checks the conversion of encoded images to TIFF and the reading of image files. A small sample
 * image is encoded by Qt, passed through ImageCodec and decoded again, so the result is judged by
 * its size and a pixel rather than by its bytes. Data that does not decode must give no value, and
 * a bad file a null image. All of it depends on Qt's TIFF plugin, which is tested first.
 */
#include "ImageCodec.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

class TestImageCodec : public QObject
{
    Q_OBJECT

    static QImage sample()
    {
        // Width and height differ, so swapped sides would show. One opaque blue pixel stands out
        // from the half-transparent fill and marks a known place.
        QImage image(5, 4, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 60, 128));
        image.setPixelColor(1, 2, QColor(0, 0, 255));
        return image;
    }
    static QByteArray encoded(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

private Q_SLOTS:
    // Captured images are stored as TIFF: without the plugin nothing works.
    void tiffPluginIsInstalled()
    {
        QVERIFY2(QImageWriter::supportedImageFormats().contains("tiff"),
                 "Qt cannot write TIFF: install qt6-image-formats-plugins");
        QVERIFY(ImageCodec::canWriteTiff());
    }

    void convertsToTiff_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("PNG");
        QTest::newRow("tiff") << QByteArray("TIFF");
        QTest::newRow("bmp") << QByteArray("BMP");
    }
    void convertsToTiff()
    {
        QFETCH(QByteArray, format);
        const QImage original = sample();
        const auto tiff = ImageCodec::tiffFromImageData(encoded(original, format.constData()));
        QVERIFY(tiff);
        // Both byte orders of TIFF are accepted: II marks little-endian files and MM big-endian
        // ones.
        QVERIFY(tiff->startsWith("II*\0") || tiff->startsWith("MM\0*"));
        const QImage back = QImage::fromData(*tiff, "TIFF");
        QCOMPARE(back.size(), original.size());
        QCOMPARE(back.pixelColor(1, 2), QColor(0, 0, 255));
    }

    void refusesWhatDoesNotDecode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not an image");
        // Twenty bytes are the 8-byte signature, the length and type of the first chunk at 4 bytes
        // each, and the width. The data is recognisably PNG but ends before the height.
        QTest::newRow("truncated png") << encoded(sample(), "PNG").left(20);
    }
    void refusesWhatDoesNotDecode()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(ImageCodec::tiffFromImageData(data), std::nullopt);
    }

    void readsFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("A1B2.tiff");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*ImageCodec::tiffFromImage(sample()));
        // Closing writes out what is still buffered; the next line reads the file by its path.
        file.close();
        QCOMPARE(ImageCodec::imageFromFile(path).size(), QSize(5, 4));
        QVERIFY(ImageCodec::imageFromFile(dir.filePath("missing.tiff")).isNull());
        QFile junk(dir.filePath("junk.tiff"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
        junk.close();
        QVERIFY(ImageCodec::imageFromFile(junk.fileName()).isNull());
    }
};

QTEST_GUILESS_MAIN(TestImageCodec)
#include "tst_imagecodec.moc"
