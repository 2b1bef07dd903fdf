/*
 * Feeds old tab files, real ones and ones built byte by byte, to the importer and checks the
 * entries, image files and errors that come out. Tests enter at three depths: load() takes a path,
 * loadData() takes the bytes of a file together with the folders that references may point into,
 * and makeItem() takes the values of one item. Each run gets a new temporary folder, while the
 * data root and HOME belong to the whole process, so they are checked at the start and HOME is put
 * back after each run. Many rows turn on two limits: 100,000,000 bytes for one value, and a byte
 * budget shared by a whole load.
 */
#include "LegacyCopyQImporter.h"
#include "LegacyTabWriter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Hand-built files in the data-stream encoding.
class Bytes
{
public:
    // Counts, lengths and markers are written here, most significant byte first, so -2 becomes ff
    // ff ff fe. Every builder method returns the object, and the bytes land in the order of the
    // calls.
    Bytes &int32(qint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        m_data.append(b, 4);
        return *this;
    }
    // Writes 0 or 1 only. The row that needs another non-zero flag writes its byte with raw().
    Bytes &flag(bool v)
    {
        m_data.append(char(v ? 1 : 0));
        return *this;
    }
    // Adds no length, which lets a row write a wrong length, half a number or trailing bytes.
    Bytes &raw(const QByteArray &bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    // An empty array gets length 0, not the -1 that marks a null value, so rows about -1 write
    // that length themselves.
    Bytes &array(const QByteArray &bytes) { return int32(qint32(bytes.size())).raw(bytes); }
    // The length in front counts bytes, not characters: "4" is written as 00 00 00 02 00 34. A
    // character outside the basic plane takes two code units and so four bytes.
    Bytes &string(const QString &text)
    {
        QByteArray utf16;
        for (QChar c : text)
            utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return array(utf16);
    }
    // One format: stored name, compressed flag, data.
    Bytes &format(const QString &name, const QByteArray &bytes, bool compressed = false)
    {
        // The flag is written as given and nothing is packed here, so a caller that passes true
        // must hand over data that is already compressed.
        return string(name).flag(compressed).array(bytes);
    }
    // Writes just the marker and the count. The caller has to append that many formats, or fewer
    // on purpose to imitate a cut file.
    Bytes &item(int formatCount) { return int32(-2).int32(formatCount); }
    // The short name "4" stands for text/plain, see expandMime_data().
    Bytes &textItem(const QByteArray &text) { return item(1).format(QStringLiteral("4"), text); }
    // Cuts the end of everything written so far and leaves the earlier lengths alone. After
    // textItem("hello").chop(2) the length still says 5, but three bytes remain.
    Bytes &chop(int n)
    {
        m_data.chop(n);
        return *this;
    }
    // Lets a finished chain be passed where a QByteArray is expected. Table rows still convert
    // explicitly, because the << of a test row takes its type from the argument and would see
    // Bytes instead of the column's QByteArray.
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

// Packs input into a bare DEFLATE stream, with neither the zlib header nor the checksum that
// qCompress() writes. The importer has to accept both kinds.
QByteArray rawDeflate(const QByteArray &input)
{
    // The braces zero the allocator fields, which deflateInit2() reads; zero selects zlib's own
    // allocator.
    z_stream zs{};
    // Negative window bits are how zlib is told to leave out header and checksum.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst case for the settings chosen above, so it has to follow
    // deflateInit2(). With that much room a single deflate() call with Z_FINISH completes the
    // stream.
    QByteArray out(int(deflateBound(&zs, uLong(input.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    zs.avail_in = uInt(input.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer had the worst-case size; what lies beyond total_out was never written.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Puts a size in front of a stream, the layout qCompress() also uses. The size isn't compared with
// the stream, so rows can announce too little, too much or a negative number.
QByteArray sized(qint32 size, const QByteArray &stream)
{
    return Bytes().int32(size).raw(stream);
}

// Gives "kind:title", for example "text:a". Images share one fixed title, so tests that care which
// image they got compare the file's bytes as well.
QString summary(const ClipboardItem &item)
{
    return rawValue(item.kind()) + QLatin1Char(':') + item.title();
}

QStringList summaries(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &item : items)
        out.append(summary(item));
    return out;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected bytes fails
// instead of stopping here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces earlier content. The file is closed on return, so
// the importer called next finds the bytes in place. A failed open or a short write gives false,
// which callers check with QVERIFY.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString fixture(const QString &name)
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/") + name;
}

// Gives thirteen entries. realFileFromCopyQ() checks them against written-out values, and
// olderLayouts() takes them as the reference for other layouts.
const QString realTab = QStringLiteral("copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat");

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot named before the suffix, and init() and cleanup() run around
// every row, not just around every function.
class TestLegacyCopyQImporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void realFileFromCopyQ();
    void olderLayouts_data();
    void olderLayouts();
    void layoutBefore2013IsIncompatible();

    void handBuiltFiles_data();
    void handBuiltFiles();
    void laterFormatOfSameNameWins();
    void errorAfterImagesKeepsThemButReturnsNothing();
    void unreadableFiles_data();
    void unreadableFiles();

    void expandMime_data();
    void expandMime();
    void decompress_data();
    void decompress();
    void onlyUsedFormatsAreDecompressed();
    void manyFormatsInOneItem();
    void byteBudget_data();
    void byteBudget();
    void byteBudgetForFileSize();
    void onlyUsedReferencesAreRead();

    void makeItemTextAndLinks_data();
    void makeItemTextAndLinks();
    void cutSequenceEndsInReplacement_data();
    void cutSequenceEndsInReplacement();
    void makeItemImage();
    void makeItemImageFolderUnwritable();
    void imageExtension_data();
    void imageExtension();
    void creationTime_data();
    void creationTime();
    void source();

    void fileReferences_data();
    void fileReferences();
    void fileReferenceInDataRoot();
    void referencesNearHome_data();
    void referencesNearHome();
    void legacyFileInRootFolder();

private:
    // On success the optional behind error is emptied, so a value left by an earlier call doesn't
    // survive.
    QList<ClipboardItem> loadBytes(const QByteArray &data, std::optional<LegacyImportError> *error = nullptr);
    // An empty result means that the values give no entry.
    std::optional<ClipboardItem> make(const LegacyCopyQImporter::Values &values,
                                      const LegacyCopyQImporter::Files &files = {});

    // Replaced by init(), and replacing it deletes the former folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Just a path: init() doesn't create the folder, and the importer has to do so for its first
    // image.
    QString m_images;
    // Read when the test object is built, before any test function can change the variable.
    QByteArray m_home = qgetenv("HOME");
};

// The tests write into the data root's copyq and ordina folders and empty
// them: only ever the private ones ctest sets up, never a real user's.
void TestLegacyCopyQImporter::initTestCase()
{
    // When a check in initTestCase() fails, Qt Test runs none of the test functions, so the
    // recursive delete in olderLayouts() is never reached with an unchecked data root.
    const QString home = qEnvironmentVariable("MIRELO_TEST_HOME");
    QVERIFY2(!home.isEmpty(), "run through ctest, which gives the test its own data folders");
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(home));
}

void TestLegacyCopyQImporter::init()
{
    // A new folder for every row also means that the counts of image files start from zero.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_images = m_dir->filePath(QStringLiteral("account/images"));
}

void TestLegacyCopyQImporter::cleanup()
{
    // referencesNearHome() changes HOME for the whole process. Qt Test calls cleanup() even after
    // a failed check has ended the test early, so later tests see the first value again.
    qputenv("HOME", m_home);
}

QList<ClipboardItem> TestLegacyCopyQImporter::loadBytes(const QByteArray &data,
                                                         std::optional<LegacyImportError> *error)
{
    // The temporary folder is the one folder handed over for references. Tests of the folders
    // chosen by default go through load() or defaultReferenceFolders() instead.
    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::loadData(data, m_images, {m_dir->path()});
    if (error)
        *error = result.error;
    return result.items;
}

std::optional<ClipboardItem> TestLegacyCopyQImporter::make(const LegacyCopyQImporter::Values &values,
                                                          const LegacyCopyQImporter::Files &files)
{
    return LegacyCopyQImporter::makeItem(values, files, m_images, {m_dir->path()});
}

void TestLegacyCopyQImporter::realFileFromCopyQ()
{
    // An entry without a stored date takes the time of its import, so this moment is a lower bound
    // for the first entry below.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::load(fixture(realTab), m_images);
    QVERIFY(!result.error);
    const QList<ClipboardItem> &items = result.items;
    // Thirty sentences of 56 characters and 29 blanks make 1709 characters. That is over 1 KiB, so
    // the separate-file layout in olderLayouts() moves this text out of the tab file.
    const QString lorem = QStringList(30, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit."))
                              .join(QLatin1Char(' '));
    QCOMPARE(summaries(items),
             QStringList({"text:  hello world ", "text:Bold text", "url:https://example.com/page", "image:图片",
                          "image:图片", "text:from editor", "url:https://example.com/a?b=c", "text:你好，世界",
                          "text:  charset entry ", "text:dated entry", "text:noted entry", "image:图片",
                          "text:" + lorem}));

    QCOMPARE(items[0].text(), QStringLiteral("  hello world "));
    QCOMPARE(items[1].html(), QStringLiteral("<b>Bold</b> text"));
    QCOMPARE(items[2].text(), QStringLiteral("https://example.com/page"));
    QCOMPARE(items[3].text(), QString()); // image with a caption: the caption is dropped
    QCOMPARE(items[5].source(), QStringLiteral("Editor - notes.txt"));
    QCOMPARE(items[0].source(), QStringLiteral("来源未知"));
    QCOMPARE(items[9].createdAt(), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
    QVERIFY(items[0].createdAt() >= before);
    // The note of an imported entry stays empty. onlyUsedFormatsAreDecompressed() shows that
    // stored notes are not even unpacked.
    QCOMPARE(items[10].note(), QString());
    QCOMPARE(items[12].html(), "<p>" + lorem + "</p>");

    // The suffix comes from the image format's name, not from the source file, so squares.svg is
    // expected to end in ".svg+xml".
    const struct
    {
        int index;
        const char *source;
        const char *suffix;
    } images[] = {{3, "red.png", ".png"}, {4, "grad.png", ".png"}, {11, "squares.svg", ".svg+xml"}};
    for (const auto &image : images) {
        const ClipboardItem &item = items[image.index];
        QVERIFY(item.imagePath());
        QVERIFY(item.imagePath()->startsWith(m_images + "/legacy-"));
        QVERIFY2(item.imagePath()->endsWith(QLatin1String(image.suffix)), qPrintable(*item.imagePath()));
        // The image bytes have to arrive unchanged; nothing is decoded or encoded again.
        QCOMPARE(readAll(*item.imagePath()), readAll(fixture("copyq-6.4/") + image.source));
        QVERIFY(!item.html() && !item.rtfPath() && item.fileURLs().isEmpty());
    }
    // The base name is "legacy-" followed by a UUID, and mid(7) drops those seven characters. The
    // UUID must be in upper case, and fromString() gives a null one if the rest doesn't parse.
    const QString uuid = QFileInfo(*items[3].imagePath()).completeBaseName().mid(7);
    QCOMPARE(uuid, uuid.toUpper());
    QVERIFY(!QUuid::fromString(uuid).isNull());
}

void TestLegacyCopyQImporter::olderLayouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("qCompress-ed values, 2013-2018") << "compressed";
    QTest::newRow("values over 1 KiB in separate files, 8.0") << "separateFiles";
}

// Older layouts of the same history give the same entries as the current one.
void TestLegacyCopyQImporter::olderLayouts()
{
    QFETCH(QString, layout);
    const QList<ClipboardItem> expected = LegacyCopyQImporter::load(fixture(realTab), m_images).items;
    // Without this check an empty reference would let the loop below pass without comparing
    // anything.
    QCOMPARE(expected.size(), 13);

    QString path;
    if (layout == QLatin1String("compressed")) {
        path = fixture(QStringLiteral("copyq-2016-compressed.dat"));
        const QByteArray data = readAll(path);
        // Packing the same picture here must give bytes that occur in the file. A fixture with
        // plain values would pass the other checks without testing decompression.
        QVERIFY(data.contains(qCompress(readAll(fixture("copyq-6.4/squares.svg"))))); // really compressed
    } else {
        // Newer versions keep large values under the data root's copyq folder.
        const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Checked once more because a folder below this path is deleted two lines on.
        QVERIFY(dataRoot.startsWith(qEnvironmentVariable("MIRELO_TEST_HOME")));
        const QString items = dataRoot + QStringLiteral("/copyq/copyq/items");
        // The data root outlives the temporary folder, so values left by an earlier run could
        // otherwise stand in for ones this run failed to write.
        QDir(items).removeRecursively();
        path = m_dir->filePath(QStringLiteral("config/copyq_tab_JmNsaXBib2FyZA==.dat"));
        // Starts from the real file and writes the same items again, with the large values going
        // into files under items and references taking their place.
        const QByteArray data = LegacyTabWriter::write(LegacyTabWriter::read(readAll(fixture(realTab))),
                                                       LegacyTabWriter::Layout::separateFiles, items);
        // These twelve bytes spell "0FILE:" in big-endian UTF-16. The length is given because the
        // literal contains zero bytes, and the literal is split so that the digit after \0 is not
        // read as part of an octal escape.
        QVERIFY(data.contains(QByteArray("\0" "0\0F\0I\0L\0E\0:", 12)));
        QVERIFY(writeFile(path, data));
    }

    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::load(path, m_images);
    QVERIFY(!result.error);
    QCOMPARE(result.items.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const ClipboardItem &a = result.items[i];
        const ClipboardItem &b = expected[i];
        // Neither dates nor image paths are compared: entries without a stored date take the time
        // of their own load, and each load writes images under new names. For images the file
        // contents have to agree.
        QCOMPARE(summary(a), summary(b));
        QCOMPARE(a.text(), b.text());
        QCOMPARE(a.html(), b.html());
        QCOMPARE(a.source(), b.source());
        QCOMPARE(bool(a.imagePath()), bool(b.imagePath()));
        if (a.imagePath())
            QCOMPARE(readAll(*a.imagePath()), readAll(*b.imagePath()));
    }
}

void TestLegacyCopyQImporter::layoutBefore2013IsIncompatible()
{
    // Even a file that is well formed for its time is refused as a whole when the marker is
    // absent, with no entries at all.
    const LegacyCopyQImporter::Result result =
        LegacyCopyQImporter::load(fixture(QStringLiteral("copyq-2012-nomarker.dat")), m_images);
    QVERIFY(result.error);
    QCOMPARE(result.error->code(), int(LegacyImportError::incompatible));
    QVERIFY(result.items.isEmpty());
}

void TestLegacyCopyQImporter::handBuiltFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    // 0 stands for no error. In the rows below 1 goes with an item count that is missing or out of
    // range, 2 with a marker other than -2, and 3 with a format that is cut or malformed. A file
    // that merely ends between items is no error.
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("entries");

    const QStringList none;
    const QStringList ab{"text:a", "text:b"};
    QTest::newRow("shorter than a count") << QByteArray("\0\0\0", 3) << 1 << none;
    QTest::newRow("empty file") << QByteArray() << 1 << none;
    QTest::newRow("count -1") << QByteArray(Bytes().int32(-1)) << 1 << none;
    QTest::newRow("count 100001") << QByteArray(Bytes().int32(100001)) << 1 << none;
    // The first four letters, "hell", read as the number 1,751,477,356, far above the limit of
    // 100,000 items.
    QTest::newRow("text file: count far too large") << QByteArray("hello, world\n") << 1 << none;
    QTest::newRow("count 0") << QByteArray(Bytes().int32(0)) << 0 << none;
    QTest::newRow("count 100000, nothing follows") << QByteArray(Bytes().int32(100000)) << 0 << none;
    QTest::newRow("count 3, file ends after two")
        << QByteArray(Bytes().int32(3).textItem("a").textItem("b")) << 0 << ab;
    // A marker needs four bytes and two are left, which counts as the end of the file and not as a
    // wrong marker.
    QTest::newRow("file ends inside the third marker")
        << QByteArray(Bytes().int32(3).textItem("a").textItem("b").raw("\xff\xff")) << 0 << ab;
    QTest::newRow("anything after the last item is ignored")
        << QByteArray(Bytes().int32(2).textItem("a").textItem("b").raw("garbage")) << 0 << ab;
    // Unlike a missing third item, a wrong marker also discards the two entries read before it.
    QTest::newRow("marker 0 on the third item")
        << QByteArray(Bytes().int32(3).textItem("a").textItem("b").int32(0).int32(1).format("4", "c")) << 2 << none;
    // Here the format count stands where the marker is expected, so the reader finds 1 instead of
    // -2.
    QTest::newRow("no marker: the layout before 2013")
        << QByteArray(Bytes().int32(1).int32(1).string("text/plain").array(qCompress(QByteArray("a")))) << 2 << none;
    QTest::newRow("encrypted item, marker -3")
        << QByteArray(Bytes().int32(1).int32(-3).int32(4).array("xxxx")) << 2 << none;
    // A count above 1000 stops the reading quietly and keeps the earlier entries, where a wrong
    // marker fails the load.
    QTest::newRow("format count 1001 ends reading")
        << QByteArray(Bytes().int32(3).textItem("a").textItem("b").item(1001).format("4", "c")) << 0 << ab;
    // The count passes, but after the first format there is nothing left for the second, and that
    // is a failure.
    QTest::newRow("format count 1000 is accepted (the cut file then fails)")
        << QByteArray(Bytes().int32(1).item(1000).format("4", "a")) << 3 << none;
    QTest::newRow("negative format count ends reading")
        << QByteArray(Bytes().int32(2).textItem("a").item(-1)) << 0 << QStringList{"text:a"};
    // Two of the count's four bytes are present; as with a cut marker, reading ends and the first
    // entry stays.
    QTest::newRow("format count missing")
        << QByteArray(Bytes().int32(2).textItem("a").int32(-2).raw(QByteArray("\0\0", 2))) << 0 << QStringList{"text:a"};
    QTest::newRow("item without formats gives no entry")
        << QByteArray(Bytes().int32(2).item(0).textItem("b")) << 0 << QStringList{"text:b"};
    // Once an item's formats have begun, a cut is an error and the complete entry "a" is lost too.
    QTest::newRow("cut inside a format's data")
        << QByteArray(Bytes().int32(2).textItem("a").textItem("hello").chop(2)) << 3 << none;
    // The length announces 20 bytes for ten characters, and 17 are left.
    QTest::newRow("cut inside a name")
        << QByteArray(Bytes().int32(1).item(1).string("text/plain").chop(3)) << 3 << none;
    QTest::newRow("cut before the compressed flag")
        << QByteArray(Bytes().int32(1).item(1).string("4")) << 3 << none;
    QTest::newRow("cut before the data length")
        << QByteArray(Bytes().int32(1).item(1).string("4").flag(false)) << 3 << none;
    // Names consist of two-byte units, so three bytes cannot hold one.
    QTest::newRow("odd name length")
        << QByteArray(Bytes().int32(1).item(1).int32(3).raw(QByteArray("\0" "4" "\0", 3)).flag(false).array("a")) << 3 << none;
    QTest::newRow("name length -2")
        << QByteArray(Bytes().int32(1).item(1).int32(-2).flag(false).array("a")) << 3 << none;
    // The length is even, so this row does not run into the odd-length rule.
    QTest::newRow("name length above 100,000,000")
        << QByteArray(Bytes().int32(1).item(1).int32(100000002).raw(QByteArray(64, 'x'))) << 3 << none;
    QTest::newRow("data length above 100,000,000")
        << QByteArray(Bytes().int32(1).item(1).string("4").flag(false).int32(100000001)) << 3 << none;
    QTest::newRow("data length beyond the end")
        << QByteArray(Bytes().int32(1).item(1).string("4").flag(false).int32(5000).raw("abc")) << 3 << none;
    QTest::newRow("data length -2")
        << QByteArray(Bytes().int32(1).item(1).string("4").flag(false).int32(-2)) << 3 << none;
    // d8 00 is the first half of a surrogate pair, and no second half follows.
    QTest::newRow("lone surrogate in a name")
        << QByteArray(Bytes().int32(1).item(1).int32(2).raw(QByteArray("\xd8\x00", 2)).flag(false).array("a")) << 3 << none;
    // d83d and de00 together form one character, so the name is valid. No entry uses such a
    // format, and the item's text still counts.
    QTest::newRow("surrogate pair in a name is fine")
        << QByteArray(Bytes().int32(1).item(2).format("4", "a").int32(4).raw(QByteArray("\xd8\x3d\xde\x00", 4)).flag(false).array("x"))
        << 0 << QStringList{"text:a"};
    // A length of -1 marks a null value in Qt's data streams and reads as empty; other negative
    // lengths, such as the -2 above, are errors.
    QTest::newRow("name -1 is the empty name")
        << QByteArray(Bytes().int32(1).item(2).int32(-1).flag(false).array("x").format("4", "a")) << 0
        << QStringList{"text:a"};
    QTest::newRow("data -1 is empty: no text, no entry")
        << QByteArray(Bytes().int32(1).item(1).string("4").flag(false).int32(-1)) << 0 << none;
    // The value is unpacked although the flag isn't 1. It is a bare stream announced with its true
    // size of five bytes.
    QTest::newRow("compressed flag: any non-zero byte")
        << QByteArray(Bytes().int32(1).item(1).string("4").raw("\x7f").array(sized(5, rawDeflate("hello")))) << 0
        << QStringList{"text:hello"};
    QTest::newRow("full names are taken as they are")
        << QByteArray(Bytes().int32(1).item(1).format("text/plain", "a")) << 0 << QStringList{"text:a"};
    // The leading "a" is taken for a prefix digit, as expandMime_data() shows. No text or image
    // remains, so the item gives no entry.
    QTest::newRow("a full name starting with a hex letter is expanded")
        << QByteArray(Bytes().int32(1).item(1).format("application/x-copyq-owner-window-title", "x")) << 0 << none;
    // The bytes aren't checked for being a picture: three letters under an image format are enough
    // for an image entry.
    QTest::newRow("image by index 7")
        << QByteArray(Bytes().int32(1).item(1).format("7png", "PNG")) << 0 << QStringList{"image:图片"};
    QTest::newRow("uri list, first non-empty line")
        << QByteArray(Bytes().int32(1).item(1).format("6", "\n\nhttps://a.example/x\nhttps://b.example/")) << 0
        << QStringList{"url:https://a.example/x"};
}

void TestLegacyCopyQImporter::handBuiltFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(int, error);
    QFETCH(QStringList, entries);

    std::optional<LegacyImportError> failure;
    const QList<ClipboardItem> items = loadBytes(data, &failure);
    // A load without an error is compared as 0, so rows that should succeed fail here if an error
    // appears.
    QCOMPARE(failure ? failure->code() : 0, error);
    if (failure) {
        QCOMPARE(failure->domain(), QStringLiteral("MireloLegacyImport"));
        QCOMPARE(failure->message(), LegacyImportError::reader(LegacyImportError::Code(error)).message());
    }
    // Compared for failed loads as well, where the list has to be empty.
    QCOMPARE(summaries(items), entries);
}

void TestLegacyCopyQImporter::laterFormatOfSameNameWins()
{
    // "4" and "text/plain" expand to the same name.
    const QByteArray data = Bytes().int32(1).item(3).format("4", "first").format("8plain", "second").format("5", "<i>h</i>");
    const QList<ClipboardItem> items = loadBytes(data);
    QCOMPARE(items.size(), 1);
    // The "8plain" value stands later in the file and takes the place of the one stored as "4".
    QCOMPARE(items[0].text(), QStringLiteral("second"));
    QCOMPARE(items[0].html(), QStringLiteral("<i>h</i>"));
}

void TestLegacyCopyQImporter::errorAfterImagesKeepsThemButReturnsNothing()
{
    // The third item starts with 7 instead of the marker. By then the first item has already been
    // turned into an entry and its image written.
    const QByteArray data = Bytes().int32(3).item(1).format("7png", "PNG").textItem("b").int32(7);
    std::optional<LegacyImportError> failure;
    QVERIFY(loadBytes(data, &failure).isEmpty());
    QCOMPARE(failure->code(), 2);
    // The image written before the failure stays in the folder although no returned entry refers
    // to it.
    QCOMPARE(QDir(m_images).entryList(QDir::Files).size(), 1);
}

void TestLegacyCopyQImporter::unreadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing" << "文件不存在";
    QTest::newRow("in a missing folder") << "missing folder" << "文件不存在";
    QTest::newRow("no permission") << "denied" << "没有读取该文件的权限";
    QTest::newRow("directory") << "directory" << "选择的是文件夹，不是文件";
    // An ordinary open of a FIFO for reading waits until somebody writes, so the kind of file has
    // to be known before a blocking read.
    QTest::newRow("fifo, no writer") << "fifo" << "不是普通文件";
    // This device never reports an end, so reading until the end of the file would not return.
    QTest::newRow("/dev/zero") << "device" << "不是普通文件";
    QTest::newRow("larger than 2 GiB (sparse)") << "huge" << "文件太大";
}

// The file itself cannot be read: a Chinese reason, never a hang.
void TestLegacyCopyQImporter::unreadableFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString path = m_dir->filePath(QStringLiteral("legacy.dat"));
    if (kind == QLatin1String("missing folder"))
        path = m_dir->filePath(QStringLiteral("gone/legacy.dat"));
    if (kind == QLatin1String("denied")) {
        // Root can read the file whatever its mode, so the refusal this row expects wouldn't
        // happen.
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind root");
        QVERIFY(writeFile(path, Bytes().int32(1).textItem("a")));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("huge")) {
        // A valid start, so only the size can make it fail.
        QVERIFY(writeFile(path, Bytes().int32(1).textItem("a")));
        QFile file(path);
        // Growing the file this way writes no data; where the file system supports holes it takes
        // next to no disk space.
        QVERIFY(file.resize(LegacyCopyQImporter::maxFileSize + 1));
    }

    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::load(path, m_images);
    QVERIFY(result.error);
    // Trouble with the file itself has a domain of its own, apart from the one used for malformed
    // contents in handBuiltFiles().
    QCOMPARE(result.error->domain(), LegacyImportError::fileDomain());
    QCOMPARE(result.error->message(), message);
    QVERIFY(result.items.isEmpty());
}

void TestLegacyCopyQImporter::expandMime_data()
{
    // A stored name may begin with one hexadecimal digit that picks a prefix; the digit is removed
    // and the prefix put in front of the rest. "7png" gives "image/" and "png". Names that begin
    // with another character stay as they are.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("4") << "4" << "text/plain";
    QTest::newRow("7png") << "7png" << "image/png";
    // 0 stands for an empty prefix, which is how a reference keeps its "FILE:" name once the digit
    // is gone.
    QTest::newRow("0FILE:image/png") << "0FILE:image/png" << "FILE:image/png";
    QTest::newRow("text/html stays") << "text/html" << "text/html";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("1") << "1" << "application/x-copyq-window-title";
    QTest::newRow("2") << "2" << "application/x-copyq-item-notes";
    QTest::newRow("3owner-window-title") << "3owner-window-title" << "application/x-copyq-owner-window-title";
    QTest::newRow("5") << "5" << "text/html";
    QTest::newRow("6") << "6" << "text/uri-list";
    QTest::newRow("8plain") << "8plain" << "text/plain";
    QTest::newRow("9x-copyq-owner-window-title") << "9x-copyq-owner-window-title"
                                                 << "application/x-copyq-owner-window-title";
    QTest::newRow("amp3") << "ampeg" << "audio/mpeg";
    QTest::newRow("Bmp4, upper case") << "Bmp4" << "video/mp4";
    // The rule looks at the first character alone, so a full name beginning with a to f loses that
    // letter too.
    QTest::newRow("application/pdf starts with a") << "application/pdf" << "audio/pplication/pdf";
    QTest::newRow("c to f have no prefix") << "cxyz" << "xyz";
    QTest::newRow("F") << "Fabc" << "abc";
    QTest::newRow("g is no digit") << "gif" << "gif";
    // Unicode counts this character as a digit, but only the ASCII digits and letters select a
    // prefix.
    QTest::newRow("full-width digit") << "４x" << "４x";
}

void TestLegacyCopyQImporter::expandMime()
{
    QFETCH(QString, stored);
    QFETCH(QString, expanded);
    QCOMPARE(LegacyCopyQImporter::expandMime(stored), expanded);
}

void TestLegacyCopyQImporter::decompress_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // 18 bytes repeated 40 times make 720; the rows below announce this size or miss it on
    // purpose.
    const QByteArray text = QByteArray("clipboard history ").repeated(40);
    const QByteArray raw = rawDeflate(text);
    // qCompress() puts four bytes of size in front; without them a plain zlib stream is left.
    const QByteArray zlibStream = qCompress(text).mid(4);
    QTest::newRow("raw DEFLATE") << sized(text.size(), raw) << text;
    QTest::newRow("zlib-wrapped, as qCompress writes") << qCompress(text) << text;
    // The last byte belongs to the checksum, and flipping one bit there leaves the packed data
    // whole. All 720 bytes can still be had, so they are used.
    QTest::newRow("zlib stream with a wrong checksum still gives its bytes")
        << sized(text.size(), zlibStream.chopped(1) + char(zlibStream.back() ^ 1)) << text;
    // With 9 announced the result is "clipboard", and the rest of the stream is dropped.
    QTest::newRow("announced size smaller: first bytes") << sized(9, raw) << text.left(9);
    // 721 bytes are announced and 720 come out. A value that falls short is returned as it was
    // stored, with the size still in front.
    QTest::newRow("announced size larger: unchanged") << sized(text.size() + 1, raw) << sized(text.size() + 1, raw);
    QTest::newRow("four bytes") << QByteArray("\0\0\0\1", 4) << QByteArray("\0\0\0\1", 4);
    QTest::newRow("size 0") << sized(0, raw) << sized(0, raw);
    QTest::newRow("size -1") << sized(-1, raw) << sized(-1, raw);
    QTest::newRow("not DEFLATE") << sized(5, "\xff\xff\xff\xff\xff\xff") << sized(5, "\xff\xff\xff\xff\xff\xff");
    QTest::newRow("truncated stream") << sized(text.size(), raw.left(raw.size() / 2))
                                      << sized(text.size(), raw.left(raw.size() / 2));
    QTest::newRow("zlib header, broken body")
        << sized(text.size(), zlibStream.left(2) + "\xff\xff\xff") << sized(text.size(), zlibStream.left(2) + "\xff\xff\xff");
    // 200 MB of zeros in a 200 KB stream: above the limit, kept as stored without inflating.
    const QByteArray bomb = qCompress(QByteArray(1000000, '\0')).mid(4);
    QTest::newRow("announced above 100,000,000") << sized(200000000, bomb) << sized(200000000, bomb);
    // The limit itself is allowed, but the stream gives 1,000,000 bytes, so the value falls short
    // of its announcement and is returned as stored.
    QTest::newRow("announced 100,000,000 but the stream is small") << sized(100000000, bomb) << sized(100000000, bomb);
    QTest::newRow("maximum size announced") << sized(0x7fffffff, raw) << sized(0x7fffffff, raw);
}

void TestLegacyCopyQImporter::decompress()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(LegacyCopyQImporter::decompress(data), expected);
}

void TestLegacyCopyQImporter::onlyUsedFormatsAreDecompressed()
{
    const QByteArray packed = qCompress(QByteArray("note text"));
    const QByteArray data = Bytes()
                                .int32(1)
                                .item(3)
                                .format("2", packed, true)
                                .format("4", qCompress(QByteArray("the text")), true)
                                .format("5", qCompress(QByteArray("<b>x</b>")), true);
    LegacyCopyQImporter::Values seen;
    // The callback runs once for each item, with its values and its file references. readItems()
    // returns the error, if any, so the negation asks for success.
    QVERIFY(!LegacyCopyQImporter::readItems(data, [&](const auto &values, const auto &) { seen = values; }));
    QCOMPARE(seen.value("text/plain"), QByteArray("the text"));
    QCOMPARE(seen.value("text/html"), QByteArray("<b>x</b>"));
    // Notes aren't used for an entry, so they come through still packed, size prefix included.
    QCOMPARE(seen.value("application/x-copyq-item-notes"), packed);
}

void TestLegacyCopyQImporter::manyFormatsInOneItem()
{
    // A thousand compressed formats: only the chosen text, the HTML and the
    // chosen image are inflated, wherever they stand among the others.
    const auto value = [](const QString &name) { return qCompress(name.toUtf8() + " value"); };
    Bytes data;
    data.int32(2).item(1000);
    // Counting down puts p=001 last among the text formats, so picking the first one in the file
    // would choose p=998. The numbers have three digits to make the order of names agree with the
    // order of numbers.
    for (int p = 998; p >= 1; --p)
        data.format(QStringLiteral("text/plain;p=%1").arg(p, 3, 10, QLatin1Char('0')),
                    value(QStringLiteral("p%1").arg(p)), true);
    data.format("5", value("html"), true).format("9x-other", value("other"), true);
    data.item(1000);
    // 998 images and the two formats added after the loop make up the thousand that item()
    // announced.
    for (int i = 0; i < 998; ++i)
        data.format(QStringLiteral("image/x-%1").arg(i, 3, 10, QLatin1Char('0')), value("x"), true);
    data.format("7png", value("png"), true).format("4", value("text"), true);

    QList<LegacyCopyQImporter::Values> seen;
    QVERIFY(!LegacyCopyQImporter::readItems(data, [&](const auto &values, const auto &) { seen.append(values); }));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].size(), 1000);
    QCOMPARE(seen[0].value("text/plain;p=001"), QByteArray("p1 value"));
    // Formats that lost to p=001 keep their packed bytes, whether they stand next to it or at the
    // far end.
    QCOMPARE(seen[0].value("text/plain;p=002"), value("p2"));
    QCOMPARE(seen[0].value("text/plain;p=998"), value("p998"));
    QCOMPARE(seen[0].value("text/html"), QByteArray("html value"));
    QCOMPARE(seen[0].value("application/x-other"), value("other"));
    QCOMPARE(seen[1].value("image/png"), QByteArray("png value"));
    QCOMPARE(seen[1].value("image/x-000"), value("x"));
    // The text is unpacked although the entry becomes an image and doesn't use it.
    QCOMPARE(seen[1].value("text/plain"), QByteArray("text value"));

    const QList<ClipboardItem> items = loadBytes(data);
    QCOMPARE(summaries(items), QStringList({"text:p1 value", "image:图片"}));
    QCOMPARE(items[0].html(), QStringLiteral("html value"));
    QCOMPARE(readAll(*items[1].imagePath()), QByteArray("png value"));
}

void TestLegacyCopyQImporter::byteBudget_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("expanded"); // entries whose large value was inflated or read; -1: budget / file size

    // Three values of 300,000 bytes fit into a budget of 1,000,000; the fourth would need more
    // than the 100,000 left.
    QTest::newRow("compressed values spread over many items") << "bomb" << 10 << 3;
    // The extra first item announces 900,000 bytes. If that were charged, the remaining 100,000
    // would not cover even one of the good values.
    QTest::newRow("a value that does not decode costs nothing") << "undecodable" << 11 << 3;
    QTest::newRow("unused compressed formats cost nothing") << "unused" << 10 << 0;
    QTest::newRow("items referencing their own file") << "selfReferences" << 20 << -1;
    // Each item may pay for one read. If all 999 references were charged, the first item alone
    // would use up the budget.
    QTest::newRow("items naming their own file under 999 formats") << "selfReferencesInOneItem" << 3 << 3;
}

// One budget for everything a load inflates or reads besides the file: past
// it, values stay as stored and references are skipped.
void TestLegacyCopyQImporter::byteBudget()
{
    QFETCH(QString, layout);
    QFETCH(int, entries);
    QFETCH(int, expanded);

    constexpr int large = 300000;
    const QByteArray packed = qCompress(QByteArray(large, '<'));
    const QString folder = m_dir->filePath(QStringLiteral("legacy"));
    const QString tab = folder + QStringLiteral("/tab.dat");
    qint64 budgetBytes = 1000000;
    qint64 cost = large; // what one expanded value takes from the budget

    Bytes data;
    if (layout == QLatin1String("bomb") || layout == QLatin1String("undecodable") || layout == QLatin1String("unused")) {
        data.int32(entries);
        if (layout == QLatin1String("undecodable"))
            data.item(2).format("4", "x").format("5", sized(900000, "\xff\xff\xff\xff\xff"), true);
        // The same packed value is stored as HTML, which an entry uses, or as notes, which it
        // doesn't.
        for (int i = 0; i < 10; ++i)
            data.item(2).format("4", "x").format(layout == QLatin1String("unused") ? "2" : "5", packed, true);
    } else {
        const bool oneItem = layout == QLatin1String("selfReferencesInOneItem");
        data.int32(entries);
        for (int i = 0; i < entries; ++i) {
            if (oneItem) {
                // This name sorts after the references with "p=", so the inline text is the
                // fallback and a reference is tried first.
                data.item(1000).format("text/plain;q", "inline");
                for (int f = 0; f < 999; ++f)
                    data.format(QStringLiteral("0FILE:text/plain;p=%1").arg(f), tab.toUtf8());
            } else {
                // With twenty items the padding alone comes to 100,000 bytes, so fewer than ten
                // reads of the file fit into the budget.
                data.item(3).format("4", "inline").format("0FILE:text/plain", tab.toUtf8()).format("9x-pad", QByteArray(5000, 'p'));
            }
        }
        // The items name this path, so it is fixed beforehand, but the price of a read is known
        // only once the file is complete.
        QVERIFY(writeFile(tab, data));
        cost = QFileInfo(tab).size();
        if (oneItem)
            budgetBytes = 4 * cost; // room for one read per item, not for one per reference
        if (expanded < 0) {
            expanded = int(budgetBytes / cost);
            // Makes sure that some items find the budget used up, since otherwise the row would
            // not test the limit.
            QVERIFY(expanded < entries); // the budget runs out on the way
        }
    }

    LegacyByteBudget budget(budgetBytes);
    // The folder that holds the tab file is allowed, so the items may refer to the very file they
    // come from. The budget object is charged during the load and examined below.
    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::loadData(data, m_images, {folder}, budget);
    QVERIFY(!result.error);
    QCOMPARE(result.items.size(), entries);
    int seen = 0;
    for (const ClipboardItem &item : result.items) {
        // HTML left packed is still present but has another size, so the length tells whether it
        // was unpacked.
        const bool inflated = item.html() && item.html()->size() == large;
        const bool read = item.text() != QLatin1String("x") && item.text() != QLatin1String("inline");
        // The conditional covers the whole "or", so an entry counts once even if both hold.
        seen += inflated || read ? 1 : 0;
    }
    QCOMPARE(seen, expanded);
    // What is charged is the expanded size or the file size, to the byte: three values of 300,000
    // leave 100,000.
    QCOMPARE(budget.remaining(), budgetBytes - expanded * cost);
}

void TestLegacyCopyQImporter::byteBudgetForFileSize()
{
    constexpr qint64 mib = 1024 * 1024;
    // The budget is four times the file size but at least 256 MiB. The two rules meet at 64 MiB,
    // and 100 MiB gives 400. A size of -1 also gets the minimum.
    QCOMPARE(LegacyByteBudget::forFileSize(0).remaining(), 256 * mib);
    QCOMPARE(LegacyByteBudget::forFileSize(64 * mib).remaining(), 256 * mib);
    QCOMPARE(LegacyByteBudget::forFileSize(100 * mib).remaining(), 400 * mib);
    QCOMPARE(LegacyByteBudget::forFileSize(-1).remaining(), 256 * mib);
}

void TestLegacyCopyQImporter::onlyUsedReferencesAreRead()
{
    const QString folder = m_dir->filePath(QStringLiteral("legacy"));
    const QString value = folder + QStringLiteral("/value.dat");
    QVERIFY(writeFile(value, QByteArray(1000, 'v')));
    LegacyByteBudget budget(1000000);

    // A text entry reads its HTML, not its notes, other formats or a second text format.
    std::optional<ClipboardItem> item = LegacyCopyQImporter::makeItem(
        {{"text/plain", "t"}},
        {{"application/x-copyq-item-notes", value}, {"application/x-other", value},
         {"text/plain;charset=utf-8", value}, {"text/html", value}},
        m_images, {folder}, &budget);
    QCOMPARE(item->text(), QStringLiteral("t"));
    QCOMPARE(item->html(), QString(1000, QLatin1Char('v')));
    // One read of 1000 bytes, for the HTML. The inline text made the second text format
    // unnecessary.
    QCOMPARE(budget.remaining(), 999000);

    // An image entry reads its image, not its text or HTML.
    item = LegacyCopyQImporter::makeItem({}, {{"image/png", value}, {"text/plain", value}, {"text/html", value}},
                                         m_images, {folder}, &budget);
    QCOMPARE(item->kind(), ClipKind::image);
    QCOMPARE(readAll(*item->imagePath()), QByteArray(1000, 'v'));
    QCOMPARE(budget.remaining(), 998000);

    // A reference that cannot be read hands over to the next text format.
    item = LegacyCopyQImporter::makeItem({{"text/plain;charset=utf-8", "inline"}},
                                         {{"text/plain", folder + "/missing.dat"}, {"text/plain;a", value}},
                                         m_images, {folder}, &budget);
    // Text formats are tried in the order of their names. The missing file costs nothing, and
    // "text/plain;a" comes before the inline "text/plain;charset=utf-8", so one read is charged.
    QCOMPARE(item->text(), QString(1000, QLatin1Char('v')));
    QCOMPARE(budget.remaining(), 997000);
}

void TestLegacyCopyQImporter::makeItemTextAndLinks_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("entry"); // "" = none
    QTest::addColumn<QString>("text");

    QTest::newRow("blanks kept") << "text/plain;charset=utf-8" << QByteArray("  word ") << "text" << "  word ";
    QTest::newRow("only blanks and newlines") << "text/plain;charset=utf-8" << QByteArray(" \n\t \r\n ") << "" << "";
    // The bytes are U+2028 and U+00A0. Both count as blank, so the text is as empty as one made of
    // spaces.
    QTest::newRow("only U+2028 and no-break space") << "text/plain" << QByteArray("\xe2\x80\xa8\xc2\xa0") << "" << "";
    QTest::newRow("invalid UTF-8 replaced") << "text/plain" << QByteArray("a\xffz") << "text" << "a\uFFFDz";
    QTest::newRow("byte-order mark kept") << "text/plain" << QByteArray("\xef\xbb\xbfx") << "text" << QStringLiteral("\uFEFFx");
    QTest::newRow("https") << "text/plain" << QByteArray("https://example.com/a?b=c") << "url"
                           << "https://example.com/a?b=c";
    // The scheme is recognised in any case, but the text keeps its spelling.
    QTest::newRow("upper-case scheme") << "text/plain" << QByteArray("HTTP://EXAMPLE.COM") << "url"
                                       << "HTTP://EXAMPLE.COM";
    QTest::newRow("ftp") << "text/plain" << QByteArray("ftp://files.example/x") << "url" << "ftp://files.example/x";
    QTest::newRow("mailto is text") << "text/plain" << QByteArray("mailto:a@example.com") << "text"
                                    << "mailto:a@example.com";
    // The whole text has to be the link. Nothing is trimmed first, so a leading blank makes it
    // plain text.
    QTest::newRow("blank before the link") << "text/plain" << QByteArray(" https://example.com") << "text"
                                           << " https://example.com";
    QTest::newRow("space inside the link") << "text/plain" << QByteArray("https://example.com/a b") << "text"
                                           << "https://example.com/a b";
    QTest::newRow("two lines") << "text/plain" << QByteArray("https://example.com\nmore") << "text"
                               << "https://example.com\nmore";
    QTest::newRow("uri list after two empty lines") << "text/uri-list"
                                                    << QByteArray("\r\n\r\nhttps://example.com/p\r\nhttps://x/")
                                                    << "url" << "https://example.com/p";
    // Both U+2029 and the vertical tab end a line here. The literal is split because the "f" of
    // "file" would otherwise be read as part of the hexadecimal escape. The file scheme doesn't
    // make a link, so the entry is text.
    QTest::newRow("uri list split at U+2029") << "text/uri-list" << QByteArray("\xe2\x80\xa9" "file:///tmp/a\x0b" "z")
                                              << "text" << "file:///tmp/a";
    QTest::newRow("uri list of blank lines") << "text/uri-list" << QByteArray("\n \n") << "" << "";
    // HTML accompanies a text but doesn't make an entry by itself.
    QTest::newRow("text/html alone gives nothing") << "text/html" << QByteArray("<b>x</b>") << "" << "";
}

void TestLegacyCopyQImporter::makeItemTextAndLinks()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, entry);
    QFETCH(QString, text);

    const std::optional<ClipboardItem> item = make({{format, bytes}});
    QCOMPARE(item ? rawValue(item->kind()) : QString(), entry);
    if (item) {
        QCOMPARE(item->text(), text);
        QCOMPARE(item->title(), text);
        QVERIFY(!item->imagePath() && !item->html() && !item->rtfPath() && item->fileURLs().isEmpty());
        QVERIFY(!item->favorite() && !item->pinned() && item->note().isEmpty());
    }
}

// A value whose bytes stop inside a UTF-8 sequence keeps a U+FFFD for the cut
// character, in every field read as text, so it is no duplicate of the shorter text.
void TestLegacyCopyQImporter::cutSequenceEndsInReplacement_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // e4 b8 are the first two of the three bytes of U+4E00. The cut character gives one U+FFFD,
    // not one for each byte left.
    QTest::newRow("text") << "text" << QByteArray("abc\xe4\xb8") << "abc\uFFFD";
    QTest::newRow("text, one byte of four") << "text" << QByteArray("abc\xf0") << "abc\uFFFD";
    QTest::newRow("text, whole character") << "text" << QByteArray("abc\xe4\xb8\x80") << "abc\u4E00";
    QTest::newRow("html") << "html" << QByteArray("<b>\xe4\xb8") << "<b>\uFFFD";
    QTest::newRow("uri list") << "uri list" << QByteArray("https://example.com/\xe4\xb8") << "https://example.com/\uFFFD";
    QTest::newRow("source") << "source" << QByteArray("Editor \xe4\xb8") << "Editor \uFFFD";
    QTest::newRow("file reference") << "file" << QByteArray("value\xe4\xb8") << "from the file";
}

void TestLegacyCopyQImporter::cutSequenceEndsInReplacement()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    if (field == QLatin1String("file")) {
        // The name read is "value\uFFFD", not "value", which holds something else.
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("value\uFFFD")), "from the file"));
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("value")), "wrong file"));
        // The path goes into the file as raw bytes, cut sequence included, so the replacement
        // happens in the importer and not here.
        const QByteArray path = QFile::encodeName(m_dir->path()) + "/" + bytes;
        const QList<ClipboardItem> items = loadBytes(
            Bytes().int32(1).item(2).format("4", "inline").format("0FILE:text/plain", path));
        QCOMPARE(summaries(items), QStringList{"text:" + expected});
        return;
    }
    std::optional<ClipboardItem> item;
    if (field == QLatin1String("text"))
        item = make({{"text/plain", bytes}});
    else if (field == QLatin1String("html"))
        item = make({{"text/plain", "t"}, {"text/html", bytes}});
    else if (field == QLatin1String("uri list"))
        item = make({{"text/uri-list", bytes}});
    else if (field == QLatin1String("source"))
        item = make({{"text/plain", "t"}, {"application/x-copyq-owner-window-title", bytes}});
    QVERIFY(item);
    const QString got = field == QLatin1String("html") ? item->html().value_or(QString())
        : field == QLatin1String("source")             ? item->source()
                                                       : item->text();
    QCOMPARE(got, expected);
}

void TestLegacyCopyQImporter::makeItemImage()
{
    // An image takes precedence over text and HTML in the same item, and both are dropped.
    const std::optional<ClipboardItem> item = make({{"image/png", "PNGDATA"}, {"text/plain", "caption"},
                                                   {"text/html", "<p>caption</p>"}});
    QVERIFY(item);
    QCOMPARE(item->kind(), ClipKind::image);
    QCOMPARE(item->title(), QStringLiteral("图片"));
    QCOMPARE(item->text(), QString());
    QVERIFY(!item->html());
    QCOMPARE(readAll(*item->imagePath()), QByteArray("PNGDATA"));

    // Two images: the PNG is taken.
    const std::optional<ClipboardItem> two = make({{"image/bmp", "BMP"}, {"image/png", "PNG"}});
    QCOMPARE(readAll(*two->imagePath()), QByteArray("PNG"));
    QVERIFY(two->imagePath()->endsWith(".png"));

    // Every image gets a file of its own.
    const std::optional<ClipboardItem> again = make({{"image/png", "PNGDATA"}});
    // Equal bytes don't share a file, so the two entries have separate images.
    QVERIFY(*again->imagePath() != *item->imagePath());
    // One file each for the three entries made here; the BMP that was passed over left none.
    QCOMPARE(QDir(m_images).entryList(QDir::Files).size(), 3);
}

void TestLegacyCopyQImporter::makeItemImageFolderUnwritable()
{
    // The image folder's place is taken by a file: the entry is still made.
    QVERIFY(writeFile(m_images, "not a folder"));
    const std::optional<ClipboardItem> item = make({{"image/gif", "GIF"}});
    QVERIFY(item);
    QCOMPARE(item->kind(), ClipKind::image);
    // The path is set as usual even though no file could be written under it.
    QVERIFY(item->imagePath()->startsWith(m_images + "/legacy-"));
    QVERIFY(!QFile::exists(*item->imagePath()));
}

void TestLegacyCopyQImporter::imageExtension_data()
{
    // The extension is the last non-empty part between slashes, provided it has at most 16
    // characters and consists of plain ones; otherwise it is "img". The format name comes from the
    // imported file and ends up in a file name, hence the odd rows.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("png") << "image/png" << "png";
    QTest::newRow("svg+xml") << "image/svg+xml" << "svg+xml";
    QTest::newRow("x-icon") << "image/x-icon" << "x-icon";
    QTest::newRow("vnd.microsoft.icon is too long") << "image/vnd.microsoft.icon" << "img";
    QTest::newRow("trailing slash") << "image/png/" << "png";
    // The empty part after the slash is skipped, which leaves "image" itself.
    QTest::newRow("no subtype") << "image/" << "image";
    QTest::newRow("parent folder") << "image/.." << "img";
    // Just the last part is used, so the folders in front never reach the path.
    QTest::newRow("path climbing, last part plain") << "image/../../etc/passwd" << "passwd";
    QTest::newRow("hidden") << "image/.png" << "img";
    QTest::newRow("blank") << "image/p ng" << "img";
    QTest::newRow("17 characters") << "image/abcdefghijklmnopq" << "img";
    QTest::newRow("16 characters") << "image/abcdefghijklmnop" << "abcdefghijklmnop";
    QTest::newRow("parameters") << "image/png;x=1" << "img";
    QTest::newRow("backslash") << "image/a\\b" << "img";
    QTest::newRow("non-ASCII") << "image/pñg" << "img";
    QTest::newRow("NUL") << QString("image/png") + QChar(0) << "img";
}

void TestLegacyCopyQImporter::imageExtension()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QCOMPARE(LegacyCopyQImporter::imageExtension(format), extension);
    const std::optional<ClipboardItem> item = make({{format, "x"}});
    // The file has to lie directly in the image folder, whatever the format name contains.
    QCOMPARE(QFileInfo(*item->imagePath()).absolutePath(), QDir(m_images).absolutePath());
    QVERIFY(item->imagePath()->endsWith("." + extension));
}

void TestLegacyCopyQImporter::creationTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("msecs"); // -1 = the current time, -2 = held at the farthest date

    QTest::newRow("milliseconds") << QByteArray("1700000000123") << qint64(1700000000123);
    // The fraction is rounded, not cut off: 123.6 becomes 124.
    QTest::newRow("fraction, to the millisecond") << QByteArray("1700000000123.6") << qint64(1700000000124);
    QTest::newRow("exponent") << QByteArray("1.7e12") << qint64(1700000000000);
    QTest::newRow("plus sign") << QByteArray("+1000") << qint64(1000);
    QTest::newRow("before 1970") << QByteArray("-1000") << qint64(-1000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("leading point") << QByteArray(".5e4") << qint64(5000);
    // Too small for a double is taken as 0, while too large, as in the overflow row, is refused.
    QTest::newRow("tiny underflows to zero") << QByteArray("1e-400") << qint64(0);
    // The text has to be a number from its first to its last byte; blanks around it aren't
    // trimmed.
    QTest::newRow("leading blank") << QByteArray(" 1700000000123") << qint64(-1);
    QTest::newRow("trailing newline") << QByteArray("1700000000123\n") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("words") << QByteArray("yesterday") << qint64(-1);
    QTest::newRow("nan") << QByteArray("nan") << qint64(-1);
    QTest::newRow("inf") << QByteArray("inf") << qint64(-1);
    QTest::newRow("infinity") << QByteArray("-infinity") << qint64(-1);
    QTest::newRow("hex") << QByteArray("0x10") << qint64(-1);
    QTest::newRow("overflow") << QByteArray("1e400") << qint64(-1);
    // 8.9e18 is a multiple of 1024, the distance between doubles of that size, so the conversion
    // is exact and can be compared exactly.
    QTest::newRow("near the end of what a date holds") << QByteArray("8.9e18") << qint64(8900000000000000000);
    QTest::newRow("finite but beyond any date") << QByteArray("1e300") << qint64(-2);
    QTest::newRow("finite but before any date") << QByteArray("-1e300") << qint64(-2);
    QTest::newRow("exponent without digits") << QByteArray("1e") << qint64(-1);
    QTest::newRow("point alone") << QByteArray(".") << qint64(-1);
    QTest::newRow("two signs") << QByteArray("+-1") << qint64(-1);
    QTest::newRow("comma") << QByteArray("1,5") << qint64(-1);
}

void TestLegacyCopyQImporter::creationTime()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, msecs);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::optional<ClipboardItem> item =
        make({{"text/plain", "x"}, {"application/x-copyq-private-created-at", text}});
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(item);
    if (msecs == -1) {
        // The parser reports that there is no usable time, and the entry then takes the current
        // one, which lies between the two moments noted around the call.
        QVERIFY(!LegacyCopyQImporter::creationTime(text));
        QVERIFY(item->createdAt() >= before && item->createdAt() <= after);
    } else if (msecs == -2) {
        // The sign is dropped because the time may be held at either end of the range.
        QVERIFY(std::abs(item->createdAt().toMSecsSinceEpoch()) > qint64(9e18));
    } else {
        QCOMPARE(item->createdAt().toMSecsSinceEpoch(), msecs);
    }
    // Whatever time is taken, the entry reads back from the history file.
    const std::optional<ClipboardItem> stored = ClipboardItem::fromJson(item->toJson());
    QVERIFY(stored);
    // Far dates move by at most a double's step there (2 s at 9e15 s).
    QVERIFY(std::abs(item->createdAt().msecsTo(stored->createdAt())) <= 2048);
}

void TestLegacyCopyQImporter::source()
{
    QCOMPARE(make({{"text/plain", "x"}, {"application/x-copyq-owner-window-title", "终端"}})->source(),
             QStringLiteral("终端"));
    // The window-title prefix is not the owner's title.
    QCOMPARE(make({{"text/plain", "x"}, {"application/x-copyq-window-title", "T"}})->source(),
             QStringLiteral("来源未知"));
}

void TestLegacyCopyQImporter::fileReferences_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("read");

    QTest::newRow("file in the legacy folder") << "inside" << true;
    QTest::newRow("file in a subfolder") << "subfolder" << true;
    QTest::newRow("file outside every allowed folder") << "outside" << false;
    // This row and the next show that the place a link leads to decides, not the place where the
    // link lies.
    QTest::newRow("symlink inside pointing outside") << "symlinkOut" << false;
    QTest::newRow("symlink outside pointing inside") << "symlinkIn" << true;
    QTest::newRow("relative path climbing out") << "climb" << false;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("FIFO inside") << "fifo" << false;
    // An allowed folder isn't enough; the target also has to be a regular file.
    QTest::newRow("/dev/zero, even with /dev allowed") << "devzero" << false;
    QTest::newRow("file of 100,000,001 bytes") << "huge" << false;
    QTest::newRow("file of 100,000,000 bytes") << "limit" << true;
    QTest::newRow("empty path") << "empty" << false;
    // A name starting with a dot anywhere below the allowed folder rules the file out.
    QTest::newRow("hidden folder below the legacy folder") << "hiddenFolder" << false;
    QTest::newRow("hidden file in the legacy folder") << "hiddenFile" << false;
    QTest::newRow("symlink inside pointing to a hidden file inside") << "symlinkHidden" << false;
    QTest::newRow("symlink in a hidden folder pointing inside") << "viaHiddenLink" << true;
}

// A crafted history must not turn private files into entries that are then
// uploaded, nor block on a FIFO or read a device forever.
void TestLegacyCopyQImporter::fileReferences()
{
    QFETCH(QString, target);
    QFETCH(bool, read);

    const QString legacy = m_dir->filePath(QStringLiteral("legacy"));
    const QString outside = m_dir->filePath(QStringLiteral("home/.ssh/id_rsa"));
    QVERIFY(writeFile(outside, "SECRET KEY"));
    QVERIFY(writeFile(legacy + "/tab.dat", "x"));
    // Just the legacy folder is allowed, not the temporary folder around it, so the key written
    // above lies outside.
    QStringList folders{legacy};

    QString path;
    QByteArray content = "FROM FILE";
    if (target == QLatin1String("inside")) {
        path = legacy + "/value.dat";
        QVERIFY(writeFile(path, content));
    } else if (target == QLatin1String("subfolder")) {
        path = legacy + "/items/ab/cd/value.dat";
        QVERIFY(writeFile(path, content));
    } else if (target == QLatin1String("outside")) {
        path = outside;
    } else if (target == QLatin1String("symlinkOut")) {
        path = legacy + "/link.dat";
        QVERIFY(QFile::link(outside, path));
    } else if (target == QLatin1String("symlinkIn")) {
        QVERIFY(writeFile(legacy + "/value.dat", content));
        path = m_dir->filePath(QStringLiteral("elsewhere.dat"));
        QVERIFY(QFile::link(legacy + "/value.dat", path));
    } else if (target == QLatin1String("climb")) {
        path = legacy + "/../home/.ssh/id_rsa";
    } else if (target == QLatin1String("missing")) {
        path = legacy + "/nothing.dat";
    } else if (target == QLatin1String("directory")) {
        path = legacy + "/folder";
        QVERIFY(QDir().mkpath(path));
    } else if (target == QLatin1String("fifo")) {
        path = legacy + "/pipe";
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (target == QLatin1String("devzero")) {
        path = QStringLiteral("/dev/zero");
        folders.append(QStringLiteral("/dev"));
    } else if (target == QLatin1String("hiddenFolder")) {
        path = legacy + "/.ssh/id_rsa";
        QVERIFY(writeFile(path, content));
    } else if (target == QLatin1String("hiddenFile")) {
        path = legacy + "/.netrc";
        QVERIFY(writeFile(path, content));
    } else if (target == QLatin1String("symlinkHidden")) {
        QVERIFY(writeFile(legacy + "/.gnupg/key", content));
        path = legacy + "/key.dat";
        QVERIFY(QFile::link(legacy + "/.gnupg/key", path));
    } else if (target == QLatin1String("viaHiddenLink")) {
        // What is read is where the link leads.
        QVERIFY(writeFile(legacy + "/items/value.dat", content));
        QVERIFY(QDir().mkpath(legacy + "/.cache"));
        path = legacy + "/.cache/value.dat";
        QVERIFY(QFile::link(legacy + "/items/value.dat", path));
    } else if (target == QLatin1String("huge") || target == QLatin1String("limit")) {
        path = legacy + "/big.dat";
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("FROM FILE") == 9);
        // The two sizes are one byte apart, on either side of the limit for one value. Growing the
        // file leaves a hole after the nine bytes.
        QVERIFY(big.resize(target == QLatin1String("huge") ? 100000001 : 100000000)); // sparse
        big.close();
    }

    // The same format is given inline and as a reference. A reference that can be read wins, and
    // otherwise the inline text shows that it was refused.
    const std::optional<ClipboardItem> item = LegacyCopyQImporter::makeItem(
        {{"text/plain", "inline"}}, {{"text/plain", path}}, m_images, folders);
    QVERIFY(item);
    // This text continues with the zero bytes of the hole, so its start is compared instead of the
    // whole.
    if (target == QLatin1String("limit"))
        QVERIFY(item->text().startsWith("FROM FILE"));
    else
        QCOMPARE(item->text(), read ? QString::fromUtf8(content) : QStringLiteral("inline"));
}

void TestLegacyCopyQImporter::fileReferenceInDataRoot()
{
    // A whole file through load(): references into the data root's copyq
    // folder are read, and the same file's reference to a key is not.
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString value = dataRoot + "/copyq/copyq/items/0123/value.dat";
    const QString key = m_dir->filePath(QStringLiteral("home/.ssh/id_rsa"));
    QVERIFY(writeFile(value, "large value"));
    QVERIFY(writeFile(key, "SECRET KEY"));
    const QString tab = m_dir->filePath(QStringLiteral("picked/tab.dat"));
    QVERIFY(writeFile(tab, Bytes()
                               .int32(2)
                               .item(1)
                               .format("0FILE:text/plain", value.toUtf8())
                               .item(1)
                               .format("0FILE:text/plain", key.toUtf8())));
    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::load(tab, m_images);
    QVERIFY(!result.error);
    // The second item has no inline value to fall back on, so refusing its reference leaves it
    // without an entry.
    QCOMPARE(summaries(result.items), QStringList{"text:large value"});
}

void TestLegacyCopyQImporter::referencesNearHome_data()
{
    QTest::addColumn<QString>("home");   // under the test's folder
    QTest::addColumn<QString>("legacy"); // the legacy file, likewise
    QTest::addColumn<QString>("target"); // the referenced file, likewise
    QTest::addColumn<bool>("read");

    QTest::newRow("file in home, key in home/.ssh") << "home" << "home/tab.dat" << "home/.ssh/id_rsa" << false;
    QTest::newRow("file in home, plain file in home") << "home" << "home/tab.dat" << "home/notes.txt" << false;
    // Because the legacy file lies directly in home, its own folder isn't allowed at all, not even
    // for a subfolder that isn't hidden.
    QTest::newRow("file in home, value in a subfolder") << "home" << "home/tab.dat" << "home/items/v.dat" << false;
    // The tree below "top" contains the home folder, so it is refused like home itself.
    QTest::newRow("file above home") << "top/user" << "top/tab.dat" << "top/user/notes.txt" << false;
    // The link leads to home, so comparing the paths as spelled would miss that this is the same
    // folder.
    QTest::newRow("file in home reached through a link") << "home" << "homelink/tab.dat" << "home/notes.txt" << false;
    QTest::newRow("file in a folder of home, value in its subfolder")
        << "home" << "home/Documents/tab.dat" << "home/Documents/items/v.dat" << true;
    QTest::newRow("file in a folder of home, hidden subfolder")
        << "home" << "home/Documents/tab.dat" << "home/Documents/.secret/v.dat" << false;
}

// The legacy file's own folder tree may be referenced, unless that tree is
// the whole home folder.
void TestLegacyCopyQImporter::referencesNearHome()
{
    QFETCH(QString, home);
    QFETCH(QString, legacy);
    QFETCH(QString, target);
    QFETCH(bool, read);

    const QString homePath = m_dir->filePath(home);
    QVERIFY(QDir().mkpath(homePath));
    QVERIFY(QFile::link(homePath, m_dir->filePath(QStringLiteral("homelink"))));
    // On Unix QDir::homePath() follows this variable; the next line makes sure that the change
    // took effect. cleanup() undoes it.
    qputenv("HOME", QFile::encodeName(homePath));
    QCOMPARE(QDir::homePath(), homePath);

    const QString targetPath = m_dir->filePath(target);
    QVERIFY(writeFile(targetPath, "SECRET"));
    const QString tab = m_dir->filePath(legacy);
    QVERIFY(writeFile(tab, Bytes().int32(1).item(2).format("4", "inline").format("0FILE:text/plain", targetPath.toUtf8())));

    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::load(tab, m_images);
    QVERIFY(!result.error);
    // The inline text appears when the reference is refused, so both outcomes give exactly one
    // entry.
    QCOMPARE(summaries(result.items), QStringList{read ? "text:SECRET" : "text:inline"});
}

void TestLegacyCopyQImporter::legacyFileInRootFolder()
{
    const QString target = m_dir->filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(target, "SECRET"));
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Three spellings of a file in the root folder. None of them is created, since choosing the
    // folders needs just the path.
    for (const QString &tab : {QStringLiteral("/tab.dat"), QStringLiteral("//tab.dat"), QStringLiteral("/tmp/../tab.dat")}) {
        const QStringList folders = LegacyCopyQImporter::defaultReferenceFolders(tab);
        // The tree below the root folder would cover the whole file system, so the file's own
        // folder is left out and the two folders in the data root remain.
        QCOMPARE(folders, QStringList({dataRoot + "/ordina", dataRoot + "/copyq"}));
        const std::optional<ClipboardItem> item =
            LegacyCopyQImporter::makeItem({{"text/plain", "inline"}}, {{"text/plain", target}}, m_images, folders);
        QCOMPARE(item->text(), QStringLiteral("inline"));
    }
}

QTEST_GUILESS_MAIN(TestLegacyCopyQImporter)
#include "tst_legacycopyqimporter.moc"
