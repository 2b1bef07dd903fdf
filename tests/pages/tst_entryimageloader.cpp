/*
 * Drives an image loader through a reader callback that logs each path it is asked for, so the
 * tests can count reads as well as check pictures. Tests write image files into a shared temporary
 * directory, build a loader over that reader, and query it. Direct calls return a result at once,
 * while thumbnails and zoom levels are read first and decoded in the background, so those tests
 * run the event loop before looking again. The log is emptied before each test and each data row,
 * which is why read counts are exact numbers.
 */
#include "EntryImageLoader.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

// The loader over a recording reader: what it reads, when it reads again,
// and the size it decodes to.
class TestEntryImageLoader : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Paths handed to the reader, in call order. Its size serves as the read counter, so a cache
    // hit shows as a count that does not move.
    QStringList asked;

    EntryImageLoader loader(qint64 cacheBytes = 8 * 1024 * 1024)
    {
        // Built in the return statement, so the loader is constructed directly in the caller's
        // variable and needs no copy or move. The callback holds this test object, which outlives
        // the loaders.
        return EntryImageLoader(
            [this](const QString &path) -> std::optional<QByteArray> {
                // Logged before the file is opened, so a failed read counts too; the deleted-file
                // check depends on that.
                asked << path;
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return file.readAll();
            },
            cacheBytes);
    }
    // Writing the same name again overwrites the file under an unchanged path, which is how the
    // tests replace a picture behind the loader's back.
    QString write(const QString &name, QSize size, const char *format = "PNG", QColor colour = Qt::red)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        // A missing fixture aborts the whole run. QVERIFY cannot be used here, because it returns
        // without a value.
        if (!image.save(path, format))
            qFatal("fixture %s not written", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void init() { asked.clear(); }

    void decodedAtTheShownSize_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded");
        // The width limits: 1080 * 114 / 1920 = 64.125, cut to 64.
        QTest::newRow("wide into a tile") << QSize(1920, 1080) << QSize(114, 84) << QSize(114, 64);
        QTest::newRow("tall into a thumbnail") << QSize(300, 900) << QSize(24, 36) << QSize(12, 36);
        QTest::newRow("smaller than the box stays as it is") << QSize(20, 10) << QSize(114, 84) << QSize(20, 10);
        // 2 * 100 / 4000 is below one, and a height of 0 would be an empty image, so it is raised
        // to 1.
        QTest::newRow("a sliver keeps a pixel") << QSize(4000, 2) << QSize(100, 100) << QSize(100, 1);
    }
    void decodedAtTheShownSize()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        const QString path = write(QStringLiteral("a.png"), image);
        EntryImageLoader l = loader();
        QCOMPARE(l.fitted(path, box).size(), decoded);
        // The size reported is that of the file, whatever size was decoded just before.
        QCOMPARE(l.imageSize(path), std::optional<QSize>(image));
    }

    void cachedByPathTimeAndSize()
    {
        const QString path = write(QStringLiteral("b.png"), {200, 100});
        EntryImageLoader l = loader();
        QCOMPARE(l.fitted(path, {50, 50}).pixelColor(0, 0), QColor(Qt::red));
        // Same path and same box as the line before, so the picture comes from the cache and the
        // count stays at 1.
        QCOMPARE(l.fitted(path, {50, 50}).size(), QSize(50, 25));
        QCOMPARE(asked.size(), 1);
        // Another shown size is another decode.
        QCOMPARE(l.fitted(path, {100, 100}).size(), QSize(100, 50));
        QCOMPARE(asked.size(), 2);

        // The file replaced (new size and time): read again, new picture.
        QTest::qWait(20);
        write(QStringLiteral("b.png"), {300, 100}, "PNG", Qt::green);
        QCOMPARE(l.fitted(path, {50, 50}).pixelColor(0, 0), QColor(Qt::green));
        // 100 * 50 / 300 = 16.67 gives 16: fractions are dropped, not rounded.
        QCOMPARE(l.fitted(path, {50, 50}).size(), QSize(50, 16));
        QCOMPARE(asked.size(), 3);

        // Deleted: nothing to show, and not asked again until it changes.
        QVERIFY(QFile::remove(path));
        QVERIFY(l.fitted(path, {50, 50}).isNull());
        // The failure is remembered as a result of its own: the first call after the removal
        // raises the count to 4, this one leaves it there.
        QVERIFY(l.fitted(path, {50, 50}).isNull());
        QCOMPARE(asked.size(), 4);
    }

    void unreadableGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty file is still a successful read: the reader returns a present but empty byte
        // array, unlike the refusal tested further down.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an image") << QByteArray("hello, world");
        QTest::newRow("truncated PNG") << QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000780");
    }
    void unreadableGivesNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QStringLiteral("bad.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Flushes the bytes to disk before the loader reads the file.
        file.close();
        EntryImageLoader l = loader();
        QVERIFY(l.fitted(path, {100, 100}).isNull());
        QVERIFY(!l.imageSize(path));
    }

    void refusedReadGivesNothing()
    {
        const QString path = write(QStringLiteral("c.png"), {10, 10});
        // The file on disk is a good PNG, so an empty answer shows that the loader relies on the
        // reader alone and does not open the path itself.
        EntryImageLoader l([](const QString &) { return std::nullopt; });
        QVERIFY(l.fitted(path, {10, 10}).isNull());
        QVERIFY(!l.imageSize(path));
    }

    // The result has three states: no value means still decoding, a null image means known to
    // fail, anything else is the picture.
    void thumbnailsDecodeInTheBackground()
    {
        const QString path = write(QStringLiteral("e.png"), {1920, 1080});
        EntryImageLoader l = loader();
        // Connected before the first request so that no signal can be missed.
        QSignalSpy ready(&l, &EntryImageLoader::ready);
        // Read now, decoded later; asking again meanwhile reads nothing more.
        QVERIFY(!l.thumbnail(path, {114, 84}));
        QVERIFY(!l.thumbnail(path, {114, 84}));
        QCOMPARE(asked.size(), 1);
        // Both requests share one decode, so a single job is pending.
        QCOMPARE(l.pendingCount(), 1);
        QVERIFY(ready.wait());
        QCOMPARE(l.pendingCount(), 0);
        QCOMPARE(l.thumbnail(path, {114, 84})->size(), QSize(114, 64));
        QCOMPARE(asked.size(), 1);

        // What the reader refuses is known at once: nothing to decode.
        const std::optional<QImage> missing = l.thumbnail(dir.filePath(QStringLiteral("none.png")), {114, 84});
        QVERIFY(missing && missing->isNull());

        // A loader gone before its worker ends drops the late result.
        {
            EntryImageLoader gone = loader();
            QVERIFY(!gone.thumbnail(path, {50, 50}));
        }
        // Runs the event loop so that a late result has its chance to arrive. Nothing is compared:
        // the check is that the destroyed loader is not touched.
        QTest::qWait(200);
    }

    // While a size is on its way, or while reads are held, the nearest size
    // at hand stands in: the smallest that covers the box, else the largest.
    void standInsWhileDecoding()
    {
        const QString path = write(QStringLiteral("f.png"), {1920, 1080});
        EntryImageLoader l = loader();
        QSignalSpy ready(&l, &EntryImageLoader::ready);
        QVERIFY(!l.thumbnail(path, {100, 100})); // nothing at hand yet
        QVERIFY(ready.wait());

        // A new size: read at once, decoded later; a stand-in meanwhile.
        std::optional<QImage> shown = l.thumbnail(path, {300, 300});
        // Only the 100 wide picture is at hand. It is too small for 300, so it serves as the
        // largest.
        QVERIFY(shown && shown->width() == 100);
        QVERIFY(ready.wait());
        QCOMPARE(asked.size(), 2);
        shown = l.thumbnail(path, {200, 200});
        // Now 100 and 300 are at hand, and 300 is the smallest that covers 200.
        QVERIFY(shown && shown->width() == 300);
        QCOMPARE(asked.size(), 3);
        QVERIFY(ready.wait());
        QCOMPARE(l.thumbnail(path, {200, 200})->width(), 200);

        // Reads held: nothing read, the nearest stands in.
        shown = l.thumbnail(path, {50, 50}, false);
        QVERIFY(shown && shown->width() == 100);
        shown = l.thumbnail(path, {600, 600}, false);
        QVERIFY(shown && shown->width() == 300);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(l.pendingCount(), 0);

        // A file never decoded has no stand-in: it is read whatever.
        const QString other = write(QStringLiteral("g.png"), {40, 30});
        QVERIFY(!l.thumbnail(other, {50, 50}, false));
        QCOMPARE(asked.size(), 4);
        QVERIFY(ready.wait());

        // A replaced file does not stand in for itself.
        QTest::qWait(20);
        write(QStringLiteral("f.png"), {1000, 1000}, "PNG", Qt::green);
        QVERIFY(!l.thumbnail(path, {100, 100}, false));
        QVERIFY(ready.wait());
        QCOMPARE(l.thumbnail(path, {100, 100})->pixelColor(0, 0), QColor(Qt::green));
    }

    void levelsForZooming_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("smallest");
        QTest::addColumn<QList<QSize>>("levels");
        // Each level halves the one before and drops fractions, 801 becoming 400, until the
        // smallest size is reached.
        QTest::newRow("halved down to the smallest size drawn")
            << QSize(3840, 2160) << QSize(2848, 1602) << QSize(356, 200)
            << QList<QSize>{{2848, 1602}, {1424, 801}, {712, 400}, {356, 200}};
        // Starts at 1000x500 because the box is larger than the file. The next half, 250x125,
        // would fall below 356x178, so the list ends at 500x250.
        QTest::newRow("never above the file's own size")
            << QSize(1000, 500) << QSize(2848, 1424) << QSize(356, 178)
            << QList<QSize>{{1000, 500}, {500, 250}};
        // Already below the smallest size, yet one level is still delivered, at the file's own
        // size.
        QTest::newRow("small enough already") << QSize(40, 30) << QSize(400, 300) << QSize(50, 37)
                                              << QList<QSize>{{40, 30}};
    }
    void levelsForZooming()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, box);
        QFETCH(QSize, smallest);
        QFETCH(QList<QSize>, levels);
        const QString path = write(QStringLiteral("z.png"), image);
        EntryImageLoader l = loader();
        std::optional<QList<QImage>> got;
        l.decodeLevels(path, box, smallest, [&](const QList<QImage> &decoded) { got = decoded; });
        QVERIFY(!got); // decoded in the background
        // Keeps the event loop running until the callback has filled the list, or fails on
        // timeout.
        QTRY_VERIFY(got);
        QList<QSize> sizes;
        for (const QImage &level : *got)
            sizes << level.size();
        QCOMPARE(sizes, levels);
        QCOMPARE(got->last().pixelColor(0, 0), QColor(Qt::red));
    }

    void levelsOfWhatDoesNotDecode()
    {
        const QString path = dir.filePath(QStringLiteral("cut.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png.left(png.size() / 2)); // the header reads, the pixels do not
        file.close();

        EntryImageLoader l = loader();
        QCOMPARE(l.imageSize(path), std::optional<QSize>(QSize(400, 300)));
        std::optional<QList<QImage>> got;
        l.decodeLevels(path, {400, 300}, {100, 75}, [&](const QList<QImage> &decoded) { got = decoded; });
        // An empty list reports the failure. The optional tells it apart from a callback that has
        // not run yet.
        QTRY_VERIFY(got);
        QVERIFY(got->isEmpty());

        // Refused by the reader: told at once.
        got.reset();
        l.decodeLevels(dir.filePath(QStringLiteral("none.png")), {10, 10}, {1, 1},
                       [&](const QList<QImage> &decoded) { got = decoded; });
        // No event loop runs in between, so the callback must have been called inside
        // decodeLevels.
        QVERIFY(got && got->isEmpty());

        // A loader gone before its worker ends calls nobody.
        bool called = false;
        {
            EntryImageLoader gone = loader();
            gone.decodeLevels(write(QStringLiteral("h.png"), {800, 600}), {800, 600}, {100, 75},
                              [&](const QList<QImage> &) { called = true; });
        }
        // Gives a late callback time to run, since checking the flag straight away would prove
        // nothing.
        QTest::qWait(300);
        QVERIFY(!called);
    }

    // Fixture and loader both need Qt's TIFF image plugin; without it the write aborts the run.
    // The height is 1080 * 260 / 1920 = 146.25, cut to 146.
    void tiffAsCaptured()
    {
        const QString path = write(QStringLiteral("d.tiff"), {1920, 1080}, "TIFF");
        EntryImageLoader l = loader();
        QCOMPARE(l.fitted(path, {260, 200}).size(), QSize(260, 146));
    }
};

// Creates the application object whose event loop the background results are waited for in.
QTEST_MAIN(TestEntryImageLoader)
#include "tst_entryimageloader.moc"
