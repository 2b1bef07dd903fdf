/*
 * Makes images in many pixel formats, encodes them through ImageCodec::tiffFromImage or
 * TiffEncoder::encode directly, decodes the bytes and compares the result with the source. The
 * static helpers form that loop: noise and gradient supply the input, readBack decodes, and
 * firstDifference turns a mismatch into text. Random sources take fixed seeds, so a failure comes
 * back with the same pixels. The tests share no state and can run in any order.
 */
#include "ImageCodec.h"
#include "TiffEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

// Captured images are written by our own TIFF writer and read by Qt's TIFF
// plugin (libtiff): every pixel must come back as it went in.
class TestTiffEncoder : public QObject
{
    Q_OBJECT

    static QImage noise(int width, int height, QImage::Format format, quint32 seed = 1)
    {
        // Filled as ARGB32 because the cast to QRgb below relies on 32-bit pixels; the wanted
        // format comes from the conversion at the end. The alpha byte is random too: formats with
        // alpha keep it, opaque ones drop it.
        QImage image(width, height, QImage::Format_ARGB32);
        QRandomGenerator random(seed);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate();
        }
        return image.convertToFormat(format);
    }
    static QImage gradient(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Neighbours differ by little, which a compressor can use. At x=300, y=20 the pixel is
            // red 300 & 255 = 44, green 20, blue 320 / 8 = 40.
            for (int x = 0; x < width; ++x)
                line[x] = qRgb(x & 0xff, y & 0xff, (x + y) / 8 & 0xff);
        }
        return image;
    }
    static QImage readBack(const QByteArray &tiff)
    {
        QBuffer buffer;
        buffer.setData(tiff);
        buffer.open(QIODevice::ReadOnly);
        // The format is named so that the TIFF plugin has to take the data. A file it cannot
        // decode gives a null image, which callers must check before comparing.
        QImageReader reader(&buffer, "tiff");
        // An orientation tag must not turn the pixels before they are compared.
        reader.setAutoTransform(false);
        return reader.read();
    }
    // Where two images of one format first differ, for the failure message.
    static QString firstDifference(const QImage &a, const QImage &b)
    {
        // Sizes come first because the loops below use a's bounds for both images; a smaller b
        // would be read outside its area.
        if (a.size() != b.size())
            return QStringLiteral("size %1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // pixel() gives colour and alpha as one QRgb whatever the format, so a single
                // comparison covers all channels. An empty result means the images are equal.
                if (a.pixel(x, y) != b.pixel(x, y))
                    return QStringLiteral("pixel %1,%2: %3 against %4")
                        .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
            }
        }
        return QString();
    }

private Q_SLOTS:
    void roundTripsEveryPixel_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::newRow("opaque rgb") << noise(301, 203, QImage::Format_RGB32);
        QTest::newRow("rgb888") << noise(64, 48, QImage::Format_RGB888);
        QTest::newRow("rgba8888") << noise(64, 48, QImage::Format_RGBA8888);
        QTest::newRow("partly transparent") << noise(300, 200, QImage::Format_ARGB32);
        QTest::newRow("premultiplied") << noise(120, 90, QImage::Format_ARGB32_Premultiplied);
        QImage cleared = noise(40, 30, QImage::Format_ARGB32);
        // The value 0 clears the colour along with the alpha in row 7, while the rows around it
        // keep random alpha.
        for (int x = 0; x < cleared.width(); ++x)
            cleared.setPixel(x, 7, 0); // fully transparent row
        QTest::newRow("transparent row") << cleared;
        QTest::newRow("1x1") << noise(1, 1, QImage::Format_RGB32);
        QTest::newRow("1x1 alpha") << noise(1, 1, QImage::Format_ARGB32);
        QTest::newRow("odd width") << noise(7, 5, QImage::Format_RGB32);
        QTest::newRow("tall, several strips") << noise(3, 40000, QImage::Format_RGB32);
        QTest::newRow("tall with alpha") << noise(5, 20000, QImage::Format_ARGB32);
        // At three bytes a pixel one row is 50001 * 3 = 150003 bytes.
        QTest::newRow("row wider than a strip") << noise(50001, 3, QImage::Format_RGB32);
        QTest::newRow("smooth 1080p") << gradient(1920, 1080);
        QTest::newRow("grayscale") << noise(33, 17, QImage::Format_Grayscale8);
        QImage indexed(9, 4, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(1, 2, 3)});
        // The sum modulo 3 keeps every index within the three-entry colour table.
        for (int y = 0; y < indexed.height(); ++y)
            for (int x = 0; x < indexed.width(); ++x)
                indexed.setPixel(x, y, (x + y) % 3);
        QTest::newRow("indexed") << indexed;
        QImage indexedAlpha = indexed;
        // setColor detaches the copy, so the row added above keeps its opaque table. One entry
        // with alpha 77 is enough to make hasAlphaChannel() true for an indexed image.
        indexedAlpha.setColor(2, qRgba(10, 20, 30, 77));
        QTest::newRow("indexed with alpha") << indexedAlpha;
        QTest::newRow("mono") << noise(13, 11, QImage::Format_Mono);
        QTest::newRow("rgb565") << noise(21, 8, QImage::Format_RGB16);
    }
    void roundTripsEveryPixel()
    {
        QFETCH(QImage, source);
        const std::optional<QByteArray> tiff = ImageCodec::tiffFromImage(source);
        QVERIFY(tiff);
        // The length is given because the fourth byte is zero, where a plain C string would end.
        // "II" marks little-endian order and "*" is 42, the TIFF signature.
        QVERIFY(tiff->startsWith(QByteArray("II*\0", 4)));
        const QImage back = readBack(*tiff);
        QVERIFY2(!back.isNull(), "Qt's TIFF plugin does not read the file");
        // The reader may choose another pixel format than the source had. Both sides are converted
        // to the format the encoder stores for this source, so only real changes count.
        const QImage::Format stored = TiffEncoder::storedFormat(source);
        const QString difference =
            firstDifference(back.convertToFormat(stored), source.convertToFormat(stored));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Checked apart from the pixels: the conversion above could hide an alpha channel that was
        // added or lost.
        QCOMPARE(back.hasAlphaChannel(), source.hasAlphaChannel());
        QCOMPARE(back.dotsPerMeterX(), source.dotsPerMeterX());
    }

    // The point of our own writer: screenshots shrink, in what the capture stores.
    void compresses()
    {
        const QImage smooth = gradient(1920, 1080);
        const std::optional<QByteArray> tiff = ImageCodec::tiffFromImage(smooth);
        QVERIFY(tiff);
        // The limit is a twentieth of the raw size: 1920 * 1080 * 3 = 6220800 bytes, divided by 20
        // gives 311040.
        QVERIFY2(tiff->size() < 1920 * 1080 * 3 / 20, qPrintable(QString::number(tiff->size())));
        // Noise does not shrink, but costs little more than the raw pixels.
        const QImage random = noise(500, 400, QImage::Format_RGB32);
        // 600000 raw bytes times 102 / 100 allow 612000, so headers, tags and failed compression
        // may add 12000 bytes at most.
        QVERIFY(TiffEncoder::encode(random)->size() < 500 * 400 * 3 * 102 / 100);
    }

    // More than 8 bits a channel: Qt's own writer keeps the depth.
    void deepColourKeepsItsDepth()
    {
        QImage deep(17, 9, QImage::Format_RGBA64);
        QRandomGenerator random(7);
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x)
                deep.setPixelColor(x, y, QColor::fromRgba64(random.bounded(65536), random.bounded(65536),
                                                            random.bounded(65536), random.bounded(65536)));
        // The encoder answers nullopt for this depth while tiffFromImage still delivers a file, so
        // nullopt from encode alone does not mean the image cannot be saved.
        QCOMPARE(TiffEncoder::encode(deep), std::nullopt);
        const std::optional<QByteArray> tiff = ImageCodec::tiffFromImage(deep);
        QVERIFY(tiff);
        const QImage back = readBack(*tiff).convertToFormat(QImage::Format_RGBA64);
        QCOMPARE(back.size(), deep.size());
        // rgba64() compares all 16 bits of a channel; an 8-bit comparison would miss a loss of
        // depth.
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x)
                QCOMPARE(back.pixelColor(x, y).rgba64(), deep.pixelColor(x, y).rgba64());
    }

    // What Qt's own writer kept stays: the colour profile and the resolution.
    void keepsColourSpaceAndResolution()
    {
        QImage image = noise(16, 16, QImage::Format_RGB32);
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        // The two axes differ, about 150 and 300 dots per inch, so swapped axes would fail.
        image.setDotsPerMeterX(5905);
        image.setDotsPerMeterY(11811);
        const QImage back = readBack(*TiffEncoder::encode(image));
        QCOMPARE(back.colorSpace(), image.colorSpace());
        QCOMPARE(back.dotsPerMeterX(), 5905);
        QCOMPARE(back.dotsPerMeterY(), 11811);
        // An image without a colour space must come back without one; a default profile written by
        // the encoder would fail here.
        QVERIFY(!readBack(*TiffEncoder::encode(noise(16, 16, QImage::Format_RGB32))).colorSpace().isValid());
    }

    // Both entry points report a null image as nullopt, not as an empty byte array.
    void refusesNull()
    {
        QCOMPARE(TiffEncoder::encode(QImage()), std::nullopt);
        QCOMPARE(ImageCodec::tiffFromImage(QImage()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTiffEncoder)
#include "tst_tiffencoder.moc"
