/*
 * Runs LegacyHistoryImport::run() from start to finish and checks the history it returns, its
 * message and the image files it leaves behind. The input is a small file built with
 * LegacyTabWriter or the stored sample realTab. It arrives as the default file or as the answer of
 * a FakeFileChooser in place of the file panel; passing m_missingDefault as the default path
 * forces the second way. An outcome without items means the history stays as it is, and the
 * message then tells a failure from a cancelled panel. init() renews the folder, the chooser and
 * the paths before a test body runs.
 */
#include "FakeFileChooser.h"
#include "LegacyHistoryImport.h"
#include "LegacyTabWriter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text serves as title and as text, and the entry gets neither an image path nor HTML. Two
// calls with the same text and kind therefore give entries of the same identity, which the
// duplicate tests rely on.
ClipboardItem textEntry(const QString &text, ClipKind kind = ClipKind::text)
{
    return ClipboardItem(kind, text, text, std::nullopt, std::nullopt, std::nullopt);
}

// The number in a text is its position: history(2, "old ") holds "old 0" and then "old 1", so
// comparing texts also shows a wrong order. A count of 0 gives an empty list.
QList<ClipboardItem> history(int count, const QString &prefix)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i)
        items.append(textEntry(prefix + QString::number(i)));
    return items;
}

// An item is a list of pairs of format and bytes. This one has a single format, plain text in
// UTF-8.
LegacyTabWriter::Item textItem(const QString &text)
{
    return {{QStringLiteral("text/plain"), text.toUtf8()}};
}

QList<LegacyTabWriter::Item> textItems(int count, const QString &prefix)
{
    QList<LegacyTabWriter::Item> items;
    for (int i = 0; i < count; ++i)
        items.append(textItem(prefix + QString::number(i)));
    return items;
}

QStringList texts(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &item : items)
        out.append(item.text());
    return out;
}

// Makes the parent folders first, since QFile::open() does not create them. If that fails, the
// open fails too and the result is false. A short write also counts as a failure. The file is
// closed on return, before a caller hands its path to the import.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A sample kept with the test data. It yields 13 entries, 3 of them images, and the counts
// expected below rest on that.
const QString realTab = QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat");

} // namespace

// Qt Test calls init() before each test function, and again before each row of a function that has
// a _data slot. A _data slot itself runs before the first of its rows is initialised, so it must
// not use the members.
class TestLegacyHistoryImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void defaultLocationUnderDataRoot();
    void defaultFilePresentShowsNoPanel();
    void panelWhenDefaultFileMissing();
    void cancelledPanelChangesNothing_data();
    void cancelledPanelChangesNothing();
    void sameFileTwiceAddsOnlyImagesAgain();
    void duplicatesInsideTheFileAllCount();
    void identityIgnoresTitleSourceAndHtml();
    void capAt500_data();
    void capAt500();
    void imagesPastTheCapGetNoFiles();
    void emptyFile();
    void failures_data();
    void failures();
    void fileAboveTwoGiBIsRefused();

private:
    QString chosenFile(const QList<LegacyTabWriter::Item> &items);

    // Assigning a new folder in init() deletes the previous one together with the files and images
    // in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The tests do not create this folder themselves, so if it exists after a run, the import made
    // it.
    QString m_images;
    QString m_missingDefault;
    FakeFileChooser m_chooser;
};

// The tests write into the data root's copyq and ordina folders and empty
// them: only ever the private ones ctest sets up, never a real user's.
void TestLegacyHistoryImport::initTestCase()
{
    // The empty case has to be ruled out first, because startsWith() accepts an empty prefix and
    // the second check would then pass for a real user's folder. A failure in initTestCase() makes
    // Qt Test skip the test functions, so nothing gets written or removed.
    const QString home = qEnvironmentVariable("MIRELO_TEST_HOME");
    QVERIFY2(!home.isEmpty(), "run through ctest, which gives the test its own data folders");
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(home));
}

void TestLegacyHistoryImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_images = m_dir->filePath(QStringLiteral("images"));
    // The folder "no" is not created, so this path names a missing file and run() has to turn to
    // the chooser.
    m_missingDefault = m_dir->filePath(QStringLiteral("no/ordina_tab.dat"));
    m_chooser = FakeFileChooser();
    // A run that was stopped halfway may have left a default file behind, which run() would then
    // find.
    QFile::remove(LegacyHistoryImport::defaultLocation());
}

QString TestLegacyHistoryImport::chosenFile(const QList<LegacyTabWriter::Item> &items)
{
    // writeFile() creates the subfolder. The chooser's answer is set only after a complete write;
    // otherwise it keeps its initial answer and the null string reports the failure.
    const QString path = m_dir->filePath(QStringLiteral("picked/history.dat"));
    if (!writeFile(path, LegacyTabWriter::write(items, LegacyTabWriter::Layout::current)))
        return QString();
    m_chooser.openResult = path;
    return path;
}

void TestLegacyHistoryImport::defaultLocationUnderDataRoot()
{
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(dataRoot.startsWith(qEnvironmentVariable("MIRELO_TEST_HOME")));
    QCOMPARE(LegacyHistoryImport::defaultLocation(),
             dataRoot + QStringLiteral("/ordina/ordina/ordina_tab_JmNsaXBib2FyZA==.dat"));
}

void TestLegacyHistoryImport::defaultFilePresentShowsNoPanel()
{
    // run() is called without its last argument here, so it looks at defaultLocation() itself. The
    // file therefore has to be written there and not below m_dir.
    const QString path = LegacyHistoryImport::defaultLocation();
    QVERIFY(writeFile(path, LegacyTabWriter::write(textItems(2, "legacy "), LegacyTabWriter::Layout::current)));
    m_chooser.openResult = realTab; // would give 13 entries

    const auto outcome = LegacyHistoryImport::run(history(2, "old "), m_images, m_chooser);
    // Removed before the first comparison, because a failing QCOMPARE returns from the function at
    // once and would leave the file in place.
    QFile::remove(path);
    QCOMPARE(m_chooser.openCalls, 0);
    QVERIFY(outcome.items);
    // Imported entries go in front of the old ones, and both groups keep their order.
    QCOMPARE(texts(*outcome.items), QStringList({"legacy 0", "legacy 1", "old 0", "old 1"}));
    QCOMPARE(outcome.message, QStringLiteral("已导入 2 条旧版记录（跳过重复 0 条）"));
}

void TestLegacyHistoryImport::panelWhenDefaultFileMissing()
{
    m_chooser.openResult = realTab;
    const auto outcome = LegacyHistoryImport::run({}, m_images, m_chooser, m_missingDefault);
    QCOMPARE(m_chooser.openCalls, 1);
    QCOMPARE(m_chooser.lastNameFilters, LegacyHistoryImport::nameFilters());
    QVERIFY(m_chooser.lastNameFilters.first().contains(QLatin1String("*.dat")));
    QCOMPARE(outcome.items->size(), 13);
    // The sample's first text has blanks at both ends, so this also checks that the import does
    // not trim.
    QCOMPARE(outcome.items->first().text(), QStringLiteral("  hello world "));
    QCOMPARE(outcome.message, QStringLiteral("已导入 13 条旧版记录（跳过重复 0 条）"));
}

void TestLegacyHistoryImport::cancelledPanelChangesNothing_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("cancelled") << std::optional<QString>();
    // Closing the panel gives no value, while confirming it without a name gives a value that
    // holds a null string. Both have to count as cancelled.
    QTest::newRow("confirmed without a file") << std::optional<QString>(QString());
}

void TestLegacyHistoryImport::cancelledPanelChangesNothing()
{
    QFETCH(std::optional<QString>, answer);
    m_chooser.openResult = answer;
    const auto outcome = LegacyHistoryImport::run(history(3, "old "), m_images, m_chooser, m_missingDefault);
    QCOMPARE(m_chooser.openCalls, 1);
    // With neither items nor a message the caller has nothing to store and nothing to show. The
    // images folder must not appear before a file has been chosen.
    QVERIFY(!outcome.items);
    QVERIFY(!outcome.message);
    QVERIFY(!QDir(m_images).exists());
}

void TestLegacyHistoryImport::sameFileTwiceAddsOnlyImagesAgain()
{
    m_chooser.openResult = realTab;
    const auto first = LegacyHistoryImport::run({}, m_images, m_chooser, m_missingDefault);
    QCOMPARE(first.items->size(), 13);

    // The image path is part of an entry's identity, and each run stores images in files of its
    // own, so the sample's 3 images look new the second time. The other 10 entries match. That
    // accounts for all 13 in the file, and 13 + 3 gives a history of 16.
    const auto second = LegacyHistoryImport::run(*first.items, m_images, m_chooser, m_missingDefault);
    QCOMPARE(second.message, QStringLiteral("已导入 3 条旧版记录（跳过重复 10 条）"));
    QCOMPARE(second.items->size(), 16);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(second.items->at(i).kind(), ClipKind::image);
    QCOMPARE(second.items->mid(3), *first.items);
    QCOMPARE(QDir(m_images).entryList(QDir::Files).size(), 6); // each run wrote its own image files
}

void TestLegacyHistoryImport::duplicatesInsideTheFileAllCount()
{
    // An entry is compared with the history as it was before the import, not with entries added
    // from the same file. Both "same" entries come in, while "known" is skipped and remains once,
    // in its old place.
    chosenFile({textItem("same"), textItem("known"), textItem("same")});
    const auto outcome = LegacyHistoryImport::run({textEntry("known")}, m_images, m_chooser, m_missingDefault);
    QCOMPARE(texts(*outcome.items), QStringList({"same", "same", "known"}));
    QCOMPARE(outcome.message, QStringLiteral("已导入 2 条旧版记录（跳过重复 1 条）"));
}

void TestLegacyHistoryImport::identityIgnoresTitleSourceAndHtml()
{
    // Title, HTML and source differ from what the file gives for "a", yet the entry counts as
    // known, because identity() joins just the kind, the text and the image path.
    const ClipboardItem known(ClipKind::text, "another title", "a", std::nullopt, QStringLiteral("<b>a</b>"),
                              std::nullopt, {}, "Editor");
    const ClipboardItem asLink = textEntry("https://example.com", ClipKind::text); // the file makes it a link
    const ClipboardItem image(ClipKind::image, "图片", "", QStringLiteral("/x/legacy.png"), std::nullopt,
                              std::nullopt);
    QCOMPARE(LegacyHistoryImport::identity(known), QStringLiteral("text|a|"));
    QCOMPARE(LegacyHistoryImport::identity(image), QStringLiteral("image||/x/legacy.png"));

    // The kind does count: the history holds the link as plain text, the file's entry becomes a
    // url, and so it is added. The entry "a" is the one skipped.
    chosenFile({textItem("a"), textItem("https://example.com")});
    const auto outcome = LegacyHistoryImport::run({known, asLink}, m_images, m_chooser, m_missingDefault);
    QCOMPARE(outcome.message, QStringLiteral("已导入 1 条旧版记录（跳过重复 1 条）"));
    QCOMPARE(outcome.items->first().kind(), ClipKind::url);
}

void TestLegacyHistoryImport::capAt500_data()
{
    // The rows cover a history cut in part, one that is over the limit with nothing to add, a file
    // that is over the limit by itself, and an exact fit of 300 + 200.
    QTest::addColumn<int>("old");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("kept");
    QTest::newRow("450 old, 100 new") << 450 << 100 << 500;
    QTest::newRow("600 old, none new") << 600 << 0 << 500;
    QTest::newRow("10 old, 600 new") << 10 << 600 << 500;
    QTest::newRow("300 old, 200 new") << 300 << 200 << 500;
}

void TestLegacyHistoryImport::capAt500()
{
    QFETCH(int, old);
    QFETCH(int, added);
    QFETCH(int, kept);
    QList<ClipboardItem> current = history(old, "old ");
    // The flags go on the last entry, the first to be cut. With 450 old and 100 new entries, 400
    // old ones stay, and this one at index 449 is dropped.
    if (!current.isEmpty()) {
        current.last().setPinned(true); // pinned and favourite entries are cut like any other
        current.last().setFavorite(true);
    }
    chosenFile(textItems(added, "new "));
    const auto outcome = LegacyHistoryImport::run(current, m_images, m_chooser, m_missingDefault);
    QCOMPARE(outcome.items->size(), kept);
    // The message counts entries that the limit then cut as well: 600 new ones are reported as 600
    // although 500 stay.
    QCOMPARE(outcome.message, LegacyHistoryImport::successMessage(added, 0));
    // New entries get their room first and old ones share the rest. For 450 and 100 that is 500 -
    // 100 = 400 old entries. For 10 and 600 the difference is -100, which max() turns into none.
    const QList<ClipboardItem> expected = (history(0, "") + current).mid(0, std::max(0, kept - added));
    QCOMPARE(outcome.items->mid(std::min(added, kept)), expected);
    if (added > 0)
        QCOMPARE(outcome.items->first().text(), QStringLiteral("new 0"));
}

// Entries cut by the cap are counted but never finished: no image file is
// left behind for an entry the history does not hold.
void TestLegacyHistoryImport::imagesPastTheCapGetNoFiles()
{
    QList<LegacyTabWriter::Item> items;
    for (int i = 0; i < 2600; ++i) // enough to be read on several threads
        items.append({{QStringLiteral("image/png"), "PNG " + QByteArray::number(i)}});
    chosenFile(items);
    const auto outcome = LegacyHistoryImport::run(history(3, "old "), m_images, m_chooser, m_missingDefault);
    QCOMPARE(outcome.message, LegacyHistoryImport::successMessage(2600, 0));
    QCOMPARE(outcome.items->size(), 500);
    QStringList expected;
    for (int i = 0; i < 500; ++i)
        expected.append(QStringLiteral("PNG %1").arg(i));
    QStringList contents;
    for (const ClipboardItem &item : *outcome.items) {
        // A kept entry must point to a readable file holding its own bytes, in the order of the
        // source file, so a mix-up between threads would show here too.
        QFile file(*item.imagePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents.append(QString::fromLatin1(file.readAll()));
    }
    QCOMPARE(contents, expected);
    QCOMPARE(QDir(m_images).entryList(QDir::Files).size(), 500);
}

void TestLegacyHistoryImport::emptyFile()
{
    // A file without items is valid. Unlike a cancelled panel, the outcome then carries items,
    // equal to the old history, and a message with two zeros.
    chosenFile({});
    const QList<ClipboardItem> current = history(2, "old ");
    const auto outcome = LegacyHistoryImport::run(current, m_images, m_chooser, m_missingDefault);
    QCOMPARE(outcome.message, QStringLiteral("已导入 0 条旧版记录（跳过重复 0 条）"));
    QCOMPARE(*outcome.items, current);
}

void TestLegacyHistoryImport::failures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << QByteArray("question,answer\n") << "导入失败：不是可识别的旧版剪贴板数据文件";
    // The lengths are given because these literals contain zero bytes, at which the constructor
    // would otherwise stop.
    QTest::newRow("encrypted") << QByteArray("\0\0\0\1\xff\xff\xff\xfd", 8) << "导入失败：旧版数据使用了加密或不兼容格式";
    QTest::newRow("cut short") << QByteArray("\0\0\0\1\xff\xff\xff\xfe\0\0\0\1\0\0", 14) << "导入失败：旧版数据文件不完整";
}

void TestLegacyHistoryImport::failures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(QStringLiteral("picked.dat"));
    QVERIFY(writeFile(path, content));
    m_chooser.openResult = path;
    const auto outcome = LegacyHistoryImport::run(history(1, "old "), m_images, m_chooser, m_missingDefault);
    QVERIFY(!outcome.items);
    QCOMPARE(outcome.message, message);

    // A folder in the default place counts as present, and cannot be read.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("folder.dat"))));
    const auto unreadable = LegacyHistoryImport::run({}, m_images, m_chooser, m_dir->filePath("folder.dat"));
    QVERIFY(!unreadable.items);
    QVERIFY(unreadable.message->startsWith(QStringLiteral("导入失败：")));
    // The prefix is 5 characters long, so a longer message is one that goes on to give a reason.
    // The wording of the reason is left open.
    QVERIFY(unreadable.message->size() > 5);
}

void TestLegacyHistoryImport::fileAboveTwoGiBIsRefused()
{
    // Sparse: refused from its size alone, before anything is read.
    const QString path = m_dir->filePath(QStringLiteral("huge.dat"));
    QVERIFY(writeFile(path, LegacyTabWriter::write(textItems(1, "new "), LegacyTabWriter::Layout::current)));
    QFile file(path);
    // The shift binds tighter than the bar, so the size is 2147483649, one byte more than 2 GiB.
    // An int could not hold that, hence qint64. The content written before is a valid file with
    // one item, which leaves the size as the ground for refusal.
    QVERIFY(file.resize(qint64(1) << 31 | 1));
    m_chooser.openResult = path;
    const auto outcome = LegacyHistoryImport::run(history(1, "old "), m_images, m_chooser, m_missingDefault);
    QVERIFY(!outcome.items);
    QVERIFY(outcome.message);
    QVERIFY2(outcome.message->startsWith(QStringLiteral("导入失败：")), qPrintable(*outcome.message));
    QVERIFY(outcome.message->size() > 5);
}

// A core application is enough, as the fake chooser replaces the panel. The include after it
// brings in the meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestLegacyHistoryImport)
#include "tst_legacyhistoryimport.moc"
