/*
 * Drives the clipboard store against a fake clipboard, settings and cloud and checks which copies
 * become history entries, what each entry holds and what reaches the disk. Most tests call start()
 * for a signed-in store, put content on the fake clipboard through offer() or the harness, let the
 * store poll, then compare its items with the history file or cloud. Entries are also copied back
 * out, to see what is written and that the store does not capture its own write. File, pool and
 * read timing is forced with semaphores and deferred reads, so the order of release, reset and
 * poll calls matters. The harness is shared by the helpers and dropped after each row.
 */
#include "ClipboardCapture.h"
#include "CoreTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <sys/stat.h>

using Formats = QList<QPair<QString, QByteArray>>;
// The alias keeps the comma between the pair's template arguments away from the macro, which would
// otherwise see two arguments. The declaration lets the type travel through QVariant as a test
// data column.
Q_DECLARE_METATYPE(Formats)

namespace {
// The account start() signs in. Some rows below use its value to mean "the same account again", as
// opposed to a second number that stands for another account.
const QString phone = QStringLiteral("13800000021");

// Returns a plain red picture encoded in the given format. The result of write() is not looked at:
// without a writer for the format the bytes stay empty, so tiffSupportIsInstalled() reports a
// missing plugin by name.
QByteArray encodedImage(const char *format, QSize size = {4, 3})
{
    QImage image(size, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialized; filling them gives the same picture on each call.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Builds clipboard content from raw bytes. A format given with empty bytes is still set, which the
// rows with listed but empty formats and the marker types rely on. Naming a format twice keeps the
// later bytes.
std::unique_ptr<QMimeData> mimeOf(const Formats &formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[format, bytes] : formats)
        data->setData(format, bytes);
    return data;
}

// Reads the titles straight from disk, past the store's memory. Bytes that do not parse as a
// history count as no entries, so tests that must tell the two apart parse the file themselves.
QStringList titlesInFile(const QString &path)
{
    return titles(ClipboardItem::listFromJsonBytes(readFile(path)).value_or(QList<ClipboardItem>{}));
}

QByteArray fileUriList(const QStringList &paths)
{
    QByteArray out;
    for (const QString &p : paths)
        out += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
    return out;
}
} // namespace

// Each row builds its own harness in start() or by hand, and cleanup() destroys it. QtTest runs
// only private slots without parameters, so the helpers here are never taken for tests.
class TestCoreCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreHarness> h;

    void start()
    {
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phone));
    }
    // Puts content on the clipboard as another program and runs the poll step
    // that sees it; true when it made an entry.
    bool offer(std::unique_ptr<QMimeData> data, std::optional<RunningApplication> from = std::nullopt)
    {
        // Only the counts are compared. Once the history is at its limit of 200, a new entry
        // pushes an old one out and the count stays the same, so this answer fits short histories
        // only.
        const auto before = h->store->items().size();
        h->clipboard.setContent(std::move(data), std::move(from));
        h->store->pollPasteboardNow();
        return h->store->items().size() != before;
    }

    // offer() with reads that answer only once the store has asked.
    bool offerReadLater(std::unique_ptr<QMimeData> data)
    {
        const auto before = h->store->items().size();
        // Stays on for as long as the harness lives, so later reads in the same row have to be
        // answered too.
        h->clipboard.deferReads = true;
        h->clipboard.setContent(std::move(data));
        QCoreApplication::processEvents(); // the store reacts to the change
        // Events run after each answer so that the store can ask for its next read: a picture
        // needs a second one. The loop ends when nothing is pending, and five rounds bound it
        // should the store keep asking.
        for (int i = 0; i < 5 && h->clipboard.answerRead(); ++i)
            QCoreApplication::processEvents();
        h->store->pollPasteboardNow(); // and a picture's conversion, which runs aside
        return h->store->items().size() != before;
    }

private Q_SLOTS:
    // QtTest calls this after each row, a failed one included, so no store, account or clipboard
    // state reaches the next row.
    void cleanup() { h.reset(); }

    void tiffSupportIsInstalled()
    {
        QVERIFY2(QImageWriter::supportedImageFormats().contains("tiff"),
                 "the Qt TIFF image plugin (qt6-image-formats-plugins) is missing");
    }

    // Each row gives clipboard formats and settings, then the entry expected from them. The title
    // column also serves as the expected text of entries that are not pictures, because in these
    // rows the two are equal.
    void paths_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("kind"); // empty: nothing captured
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("rtf");
        QTest::addColumn<QStringList>("files");

        const QByteArray png = encodedImage("png");
        const QByteArray tiff = encodedImage("tiff");
        // The three paths cover a space that needs encoding, a folder with a trailing slash and
        // non-ASCII name, and a picture file, which must be kept as a path and not captured as an
        // image.
        const Formats files = {{"text/uri-list", fileUriList({"/tmp/a b.txt", "/tmp/目录/", "/tmp/c.png"})}};
        const QStringList filePaths = {"/tmp/a b.txt", "/tmp/目录", "/tmp/c.png"};
        const QVariantMap allOff = {{"captureText", false}, {"captureURLs", false}, {"captureImages", false}, {"captureRichText", false}};
        const Formats rich = {{"text/plain", "  hello \n"}, {"text/html", "<b>hello</b>"}, {"text/rtf", "{\\rtf1 hello}"}};

        QTest::newRow("text trimmed") << Formats{{"text/plain", " \n hello world \t\n"}} << QVariantMap() << "text" << "hello world" << false << false << QStringList();
        QTest::newRow("link") << Formats{{"text/plain", "  https://example.com/a?b=1 \n"}} << QVariantMap() << "url" << "https://example.com/a?b=1" << false << false << QStringList();
        // The scheme is recognized whatever its case, while the title keeps the capitals as
        // copied. The rows after it mark the limits: ftp counts as a link, but a bare host, a
        // mailto address and an address with a space inside stay plain text.
        QTest::newRow("link in capitals") << Formats{{"text/plain", "HTTP://EXAMPLE.COM"}} << QVariantMap() << "url" << "HTTP://EXAMPLE.COM" << false << false << QStringList();
        QTest::newRow("ftp link") << Formats{{"text/plain", "ftp://host/file"}} << QVariantMap() << "url" << "ftp://host/file" << false << false << QStringList();
        QTest::newRow("bare host") << Formats{{"text/plain", "example.com"}} << QVariantMap() << "text" << "example.com" << false << false << QStringList();
        QTest::newRow("mail link") << Formats{{"text/plain", "mailto:a@example.com"}} << QVariantMap() << "text" << "mailto:a@example.com" << false << false << QStringList();
        QTest::newRow("inner space") << Formats{{"text/plain", "http://exa mple.com"}} << QVariantMap() << "text" << "http://exa mple.com" << false << false << QStringList();
        QTest::newRow("rich text kept") << rich << QVariantMap() << "text" << "hello" << true << true << QStringList();
        QTest::newRow("rich text off") << rich << QVariantMap{{"captureRichText", false}} << "text" << "hello" << false << false << QStringList();
        // A value that is no bool does not switch rich text off: with "no" the HTML and RTF are
        // kept. Only a value that reads as false does, which the row with the text "false" shows.
        QTest::newRow("rich text setting not a bool") << rich << QVariantMap{{"captureRichText", "no"}} << "text" << "hello" << true << true << QStringList();
        // A format can be listed and yet hold nothing. It then counts as absent: no empty HTML and
        // no empty RTF file. In the next row the empty text/rtf makes way for application/rtf,
        // which has data.
        QTest::newRow("html and rtf listed without data") << Formats{{"text/plain", "hello"}, {"text/html", ""}, {"text/rtf", ""}} << QVariantMap() << "text" << "hello" << false << false << QStringList();
        QTest::newRow("empty rtf, then application/rtf") << Formats{{"text/plain", "hello"}, {"text/rtf", ""}, {"application/rtf", "{\\rtf1 hello}"}} << QVariantMap() << "text" << "hello" << false << true << QStringList();
        QTest::newRow("rich text setting as text false") << rich << QVariantMap{{"captureRichText", "false"}} << "text" << "hello" << false << false << QStringList();
        QTest::newRow("text off") << Formats{{"text/plain", "hello"}} << QVariantMap{{"captureText", false}} << "" << "" << false << false << QStringList();
        // The link decides what the copy is. When its setting refuses it, the capture ends there,
        // and the file list lying beside it is not taken as a substitute.
        QTest::newRow("links off, no fallback to files") << Formats{{"text/plain", "https://x.org"}} + files << QVariantMap{{"captureURLs", false}} << "" << "" << false << false << QStringList();
        QTest::newRow("links off, text still taken") << Formats{{"text/plain", "plain"}} << QVariantMap{{"captureURLs", false}} << "text" << "plain" << false << false << QStringList();
        QTest::newRow("files whatever the settings") << files << allOff << "text" << "a b.txt、目录、c.png" << false << false << filePaths;
        // Text that is empty once trimmed counts as no text, so here, unlike with a refused link,
        // the file list is used.
        QTest::newRow("blank text and files") << Formats{{"text/plain", " \n "}} + files << QVariantMap() << "text" << "a b.txt、目录、c.png" << false << false << filePaths;
        QTest::newRow("text wins over files and image") << Formats{{"text/plain", "words"}, {"image/png", png}} + files << QVariantMap() << "text" << "words" << false << false << QStringList();
        QTest::newRow("non-file uris only") << Formats{{"text/uri-list", "https://example.com/\r\n"}} << QVariantMap() << "" << "" << false << false << QStringList();
        QTest::newRow("png") << Formats{{"image/png", png}} << QVariantMap() << "image" << "图片" << false << false << QStringList();
        QTest::newRow("tiff") << Formats{{"image/tiff", tiff}} << QVariantMap() << "image" << "图片" << false << false << QStringList();
        // Undecodable PNG bytes do not end the attempt; the TIFF beside them is tried next. With
        // the broken PNG alone, in the next row, no entry is made.
        QTest::newRow("broken png, good tiff") << Formats{{"image/png", "not a png"}, {"image/tiff", tiff}} << QVariantMap() << "image" << "图片" << false << false << QStringList();
        QTest::newRow("broken png only") << Formats{{"image/png", "not a png"}} << QVariantMap() << "" << "" << false << false << QStringList();
        QTest::newRow("images off") << Formats{{"image/png", png}} << QVariantMap{{"captureImages", false}} << "" << "" << false << false << QStringList();
        QTest::newRow("password manager secret") << Formats{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}} << QVariantMap() << "" << "" << false << false << QStringList();
        // The marker has empty data, so its presence alone must stop the capture. The password
        // manager hint above comes with the value "secret".
        QTest::newRow("concealed") << Formats{{"text/plain", "hunter2"}, {"org.nspasteboard.ConcealedType", ""}} << QVariantMap() << "" << "" << false << false << QStringList();
        QTest::newRow("transient image") << Formats{{"image/png", png}, {"org.nspasteboard.TransientType", ""}} << QVariantMap() << "" << "" << false << false << QStringList();
        QTest::newRow("nothing") << Formats{} << QVariantMap() << "" << "" << false << false << QStringList();
    }

    void paths() { checkPath(false); }

    // The same, with each read answered later, as the real clipboard's are:
    // a picture is read in a second step, only when there is nothing else to keep.
    void pathsWithLateReads_data() { paths_data(); }
    void pathsWithLateReads() { checkPath(true); }

    // Shared by both path tests. It sits among the slots, but its parameter keeps QtTest from
    // running it by itself.
    void checkPath(bool lateReads)
    {
        QFETCH(Formats, formats);
        QFETCH(QVariantMap, settings);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(bool, html);
        QFETCH(bool, rtf);
        QFETCH(QStringList, files);

        // The harness owns the settings, so it has to exist before they are filled, and they have
        // to be filled before the content is offered.
        start();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            h->settings.setValue(it.key(), it.value());
        const bool captured = lateReads ? offerReadLater(mimeOf(formats)) : offer(mimeOf(formats));
        QCOMPARE(captured, !kind.isEmpty());
        // A picture must not even be asked for when text, a link or a file list makes the entry.
        // In the row "text wins over files and image" a PNG is on offer, yet none of the recorded
        // requests may name it.
        if (lateReads && (kind == "text" || kind == "url")) {
            for (const QStringList &read : std::as_const(h->clipboard.readRequests))
                QVERIFY(!read.contains("image/png") && !read.contains("image/tiff"));
        }
        // With nothing captured the list is empty, and first() below would have no entry to
        // return.
        if (!captured)
            return;
        const ClipboardItem item = h->store->items().first();
        QCOMPARE(rawValue(item.kind()), kind);
        QCOMPARE(item.title(), title);
        QCOMPARE(item.fileURLs(), files);
        QCOMPARE(item.html().has_value(), html);
        QCOMPARE(item.rtfPath().has_value(), rtf);
        // A captured entry starts without any mark of the user's: not a favorite, not pinned, no
        // note.
        QCOMPARE(item.favorite() || item.pinned() || !item.note().isEmpty(), false);
        // Pictures are stored as TIFF whichever format they came in, so the PNG row must end in a
        // .tiff file as well. The reader has to recognize the file as TIFF too, since a name alone
        // would not show that the picture was converted.
        if (kind == "image") {
            QCOMPARE(item.text(), QString());
            QVERIFY(item.imagePath()->startsWith(h->accountDir() + "/images/"));
            QVERIFY(item.imagePath()->endsWith(".tiff"));
            QCOMPARE(QImageReader(*item.imagePath()).format(), QByteArray("tiff"));
        } else {
            QCOMPARE(item.text(), title);
            QVERIFY(!item.imagePath());
        }
        if (html)
            QCOMPARE(*item.html(), QStringLiteral("<b>hello</b>"));
        if (rtf) {
            QVERIFY(item.rtfPath()->startsWith(h->accountDir() + "/rich-data/"));
            // The RTF is kept byte for byte in a file of its own. Without RTF the folder must hold
            // no file, so a refused or empty format leaves nothing behind.
            QCOMPARE(readFile(*item.rtfPath()), QByteArray("{\\rtf1 hello}"));
        } else {
            QCOMPARE(QDir(h->accountDir() + "/rich-data").entryList(QDir::Files), QStringList());
        }
        // Saving happens on another thread, so the flush has to come before the file is read. The
        // whole list is then compared, which also covers each field's way through JSON and back.
        h->store->flushFiles();
        QCOMPARE(ClipboardItem::listFromJsonBytes(readFile(h->historyFile())), h->store->items());
    }

    void dataIsPrivate_data()
    {
        QTest::addColumn<bool>("olderFiles"); // folders and a history left 0755/0644 by an older version
        QTest::newRow("fresh") << false;
        QTest::newRow("left readable by an older version") << true;
    }
    // A history holds passwords and private messages: no other local user reads it.
    void dataIsPrivate()
    {
        QFETCH(bool, olderFiles);
        // With this mask a file created with default modes ends up 0644 and a folder 0755,
        // readable by others. Private modes can then come only from the code under test, not from
        // a strict mask in the tester's environment.
        const mode_t oldMask = umask(022);
        h = std::make_unique<StoreHarness>();
        QVERIFY(h->addAccount(phone));
        if (olderFiles) {
            // The first run creates the folders and the history file, so that there is something
            // to widen before the store is started again.
            h->storeToken(phone);
            h->start();
            QTRY_VERIFY(h->auth->currentUser().has_value());
            QVERIFY(h->settle());
            // These flags add up to 0755, and those given to the history file below to 0644.
            const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
            QVERIFY(QFile::setPermissions(h->root(), wide));
            QVERIFY(QFile::setPermissions(h->accountDir(), wide));
            QVERIFY(QFile::setPermissions(h->historyFile(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            // Dropping both makes startSignedIn() begin afresh over the widened folders and file,
            // as an upgrade would.
            h->store.reset();
            h->auth.reset();
            QVERIFY(h->startSignedIn(phone));
        } else {
            QVERIFY(h->startSignedIn(phone));
        }
        // One entry with RTF and one picture, so that rich-data and images each hold a file to
        // check. The newest comes first: the picture is item 0 and the text item 1 below.
        QVERIFY(offer(mimeOf({{"text/plain", "hello"}, {"text/rtf", "{\\rtf1 hello}"}})));
        QVERIFY(offer(mimeOf({{"image/png", encodedImage("png")}})));
        umask(oldMask);

        const QFileDevice::Permissions folder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions file = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Qt reports the rights of the current user beside those of owner, group and others.
        // Without the mask a 0600 file would show ReadUser and WriteUser on top of ReadOwner and
        // WriteOwner and never equal the expected set.
        const auto mode = [](const QString &path) {
            return QFileInfo(path).permissions()
                & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        for (const QString &path : QStringList{h->root(), h->root() + "/users", h->accountDir(),
                                               h->accountDir() + "/images", h->accountDir() + "/rich-data"})
            QCOMPARE(mode(path), folder);
        for (const QString &path : QStringList{h->historyFile(), h->qaFile(), *h->store->items().at(0).imagePath(),
                                               *h->store->items().at(1).rtfPath()})
            QCOMPARE(mode(path), file);
    }

    // A copy too large for the history is consumed without an entry, like
    // content marked secret: no file-list or image entry is made in its place.
    void hugeCopiesAreNotKept_data()
    {
        QTest::addColumn<qint64>("textBytes");
        QTest::addColumn<qint64>("htmlBytes");
        QTest::addColumn<bool>("kept");
        // The limit applies to text and HTML together. Bound - 1000 bytes of text with 1000 of
        // HTML is exactly the bound and kept; with 1001 it is one over and refused. In the last
        // row the HTML equals the bound, and five bytes of text take the sum five over.
        const qint64 bound = ClipboardCapture::maxTextAndHtmlBytes;
        QTest::newRow("text at the bound") << bound << qint64(0) << true;
        QTest::newRow("text one byte over") << bound + 1 << qint64(0) << false;
        QTest::newRow("text and HTML at the bound") << bound - 1000 << qint64(1000) << true;
        QTest::newRow("text and HTML one byte over") << bound - 1000 << qint64(1001) << false;
        QTest::newRow("HTML alone over, short text") << qint64(5) << bound << false;
    }
    void hugeCopiesAreNotKept()
    {
        QFETCH(qint64, textBytes);
        QFETCH(qint64, htmlBytes);
        QFETCH(bool, kept);
        start();
        const QString file = h->dataDir.filePath("a.txt");
        // A file list and a picture are offered beside the text, so a refused text has something
        // it could wrongly fall back to.
        Formats formats{{"text/plain", QByteArray(textBytes, 'a')}, {"text/uri-list", fileUriList({file})},
                        {"image/png", encodedImage("png")}};
        if (htmlBytes > 0)
            formats.append({"text/html", QByteArray(htmlBytes, 'h')});
        QCOMPARE(offer(mimeOf(formats)), kept);
        if (kept) {
            // Each 'a' is one byte and one character, so the text's length can be compared with
            // the byte count; equality also shows that nothing was cut off.
            QCOMPARE(h->store->items().first().text().size(), textBytes);
            return;
        }
        QVERIFY(h->store->items().isEmpty());
        QCOMPARE(QDir(h->accountDir() + "/images").entryList(QDir::Files), QStringList());
        h->store->pollPasteboardNow(); // consumed: the next poll takes nothing either
        QVERIFY(h->store->items().isEmpty());
        // The refusal concerns that one copy only: the next small one is captured as usual.
        QVERIFY(h->copyText("small"));
        QCOMPARE(titles(h->store->items()), QStringList{"small"});
    }

    void eachChangeIsLookedAtOnce()
    {
        start();
        h->settings.setValue("captureText", false);
        // The change is used up by the refusal. Turning the setting back on and waiting through
        // the store's own polls must not bring the refused text in.
        QVERIFY(!offer(mimeOf({{"text/plain", "refused"}})));
        h->settings.setValue("captureText", true);
        QTest::qWait(600);
        h->store->pollPasteboardNow();
        QVERIFY(h->store->items().isEmpty());
        // A change notice with nothing new is a new change all the same: captured again.
        QVERIFY(h->copyText("same"));
        // Raises a change notice while the content stays "same". Two entries are expected, so
        // equal text is not merged with the entry before it.
        h->clipboard.bump();
        QTRY_COMPARE(h->store->items().size(), 2);
        // Counts how often content was read. The number must stand still while the clipboard does
        // not change, through timer polls and a direct one.
        const int reads = h->clipboard.snapshots;
        QTest::qWait(600);
        h->store->pollPasteboardNow();
        QCOMPARE(h->clipboard.snapshots, reads); // idle polls read no content
    }

    // Copies made while a read is out are read after it, each one captured.
    void copiesDuringARead()
    {
        start();
        h->clipboard.deferReads = true;
        h->clipboard.setText("first");
        QTRY_COMPARE(h->clipboard.pendingReads(), 1);
        // Two changes arrive while the first read is out. The clipboard holds only its latest
        // content, so the read that follows finds "third" and the final list is "third", "first".
        // The open read still answers with "first", the content it was made for.
        h->clipboard.setText("second");
        h->clipboard.setText("third");
        QTest::qWait(300); // a poll tick too: still one read at a time
        QCOMPARE(h->clipboard.pendingReads(), 1);
        QVERIFY(h->clipboard.answerRead());
        QCOMPARE(titles(h->store->items()), QStringList{"first"});
        QTRY_COMPARE(h->clipboard.pendingReads(), 1);
        QVERIFY(h->clipboard.answerRead());
        QCOMPARE(titles(h->store->items()), (QStringList{"third", "first"}));
        // After the second answer the store has caught up: no further read may be asked for the
        // change that was overwritten.
        QTest::qWait(300);
        QCOMPARE(h->clipboard.pendingReads(), 0);
    }

    // A read that answers after its account left, or after the store went, is
    // dropped; after a reload of the same account the copy is read again.
    void readOutlivingItsAccount_data()
    {
        // An account number here means a login while the read is out, and an empty value means
        // that the store itself is destroyed.
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("captured");
        QTest::newRow("another account signs in") << "13800000022" << QStringList();
        QTest::newRow("the account reloads") << phone << QStringList{"copied"};
        QTest::newRow("the store is gone") << "" << QStringList();
    }
    void readOutlivingItsAccount()
    {
        QFETCH(QString, then);
        QFETCH(QStringList, captured);
        start();
        h->clipboard.deferReads = true;
        h->clipboard.setText("copied");
        QTRY_COMPARE(h->clipboard.pendingReads(), 1);
        if (then.isEmpty()) {
            // The pending read now outlives its asker. answerRead() must still find it and deliver
            // it, and the delivery must not touch the destroyed store.
            h->store.reset();
            QVERIFY(h->clipboard.answerRead());
            return;
        }
        QVERIFY(h->login(then));
        QVERIFY(h->clipboard.answerRead());
        QTest::qWait(300);
        // Answers whatever reads the store asks for after the login, with time between them to ask
        // again. After a reload the copy arrives this way; for another account the list has to
        // stay empty.
        while (h->clipboard.answerRead())
            QTest::qWait(300);
        QCOMPARE(titles(h->store->items()), captured);
    }

    // A picture is converted and written off the window's thread: a copy seen
    // meanwhile still comes after it, a picture whose account left meanwhile
    // leaves neither an entry nor a file, and quitting keeps it.
    void aPictureIsConvertedAside_data()
    {
        QTest::addColumn<QString>("then"); // a copy made meanwhile, or another account
        QTest::addColumn<QStringList>("captured");
        QTest::newRow("a copy follows") << "after" << QStringList{"after", "图片"};
        QTest::newRow("another account signs in") << "13800000022" << QStringList();
        QTest::newRow("the app quits") << "quit" << QStringList{"图片"};
        QTest::newRow("the account signs out, then the app quits") << "sign out, quit" << QStringList();
    }
    void aPictureIsConvertedAside()
    {
        QFETCH(QString, then);
        QFETCH(QStringList, captured);
        start();
        // Both paths are taken now, because later the store may be gone or another account signed
        // in, while the files to check are still this account's.
        const QString images = h->accountDir() + "/images";
        const QString history = h->historyFile();
        // The conversion waits for a free worker until the test lets it go.
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore release;
        // One blocker for each worker: with eight workers, eight tasks wait on the semaphore, the
        // conversion queues behind them, and a release of eight frees them all.
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&release] { release.acquire(); });
        h->clipboard.setContent(mimeOf({{"image/png", encodedImage("png")}}));
        QTest::qWait(50);
        // The store has had time to see the picture, but no entry may appear before the conversion
        // is done.
        QVERIFY(h->store->items().isEmpty());
        if (then.endsWith("quit")) {
            if (then.startsWith("sign out")) {
                h->auth->logout();
                QTRY_VERIFY(!h->auth->currentUser());
            }
            // The workers are freed before the store is destroyed: a quit that waits for the
            // conversion could not end while they are held. Waiting for the pool afterwards makes
            // sure no late task can still write a file after the checks, or use the semaphore once
            // it is gone.
            release.release(pool->maxThreadCount());
            h->store.reset();
            pool->waitForDone();
            const QByteArray bytes = readFile(history);
            // No bytes means no history was saved, which is right for the signed-out row. Bytes
            // that do not parse give no value and fail the check below, so a damaged file does not
            // pass for an empty one.
            const auto saved = bytes.isEmpty() ? std::optional(QList<ClipboardItem>()) : ClipboardItem::listFromJsonBytes(bytes);
            QVERIFY(saved);
            QCOMPARE(titles(*saved), captured);
            // One picture file for each saved entry: a dropped picture leaves no stray file, a
            // kept one has its file.
            QCOMPARE(QDir(images).entryList(QDir::Files).size(), captured.size());
            return;
        }
        if (then.startsWith("138")) {
            // The clipboard is emptied before the login. Otherwise the new account could find the
            // same picture there and capture it as its own, which would hide whether the old
            // conversion was dropped.
            h->clipboard.setContent(mimeOf({}));
            QVERIFY(h->login(then));
        } else {
            h->clipboard.setText(then);
            QTest::qWait(50);
        }
        release.release(pool->maxThreadCount());
        // Polling on both sides of the wait takes in the result whether the conversion ends before
        // or after the first poll. The text copied later must still stand above the picture,
        // although its entry was ready sooner.
        h->store->pollPasteboardNow();
        pool->waitForDone();
        h->store->pollPasteboardNow();
        QCOMPARE(titles(h->store->items()), captured);
        if (captured.isEmpty())
            QCOMPARE(QDir(images).entryList(QDir::Files), QStringList());
    }

    // Copies made while the history loads (held here on its file thread,
    // behind the last account's save in one row) are shown at once and,
    // once it is in, put on top of its entries, each once, newest first, saved,
    // and kept by the pull that follows. A copy made under an account that
    // left meanwhile never reaches the next one: it goes to its own account's
    // file and record, and that account's next pull keeps it.
    void copiesWhileTheHistoryLoads_data()
    {
        // Besides the named steps this column can hold the other account's number, which means
        // that account signs in before the held load ends.
        QTest::addColumn<QString>("before"); // what comes with the held load: the last account's load or save, a quit
        QTest::addColumn<QString>("account"); // whose load the copies are made in
        QTest::addColumn<QStringList>("expected");
        const QString other = QStringLiteral("13800000022");
        const QStringList copies{"copied 3", "copied 2", "copied 1"};
        const QStringList file{"file new", "file old"};
        QTest::newRow("a sign-in") << "" << phone << copies + file;
        QTest::newRow("another account, its load behind the last one's save") << "save" << other << copies + file;
        QTest::newRow("another account, during the last one's load") << "load" << other << copies + file;
        // "before" is copied during the first load of the same account and the three others during
        // the second. It must survive the reload and land between the newer copies and the file's
        // entries.
        QTest::newRow("the same account again, during its load")
            << "load" << phone << copies + QStringList{"before"} + file;
        QTest::newRow("a quit before the load ends") << "quit" << phone << copies + file;
        QTest::newRow("a sign-out before the load ends") << "sign out" << phone << copies + file;
        QTest::newRow("another account signs in before the load ends") << other << phone << copies + file;
    }
    void copiesWhileTheHistoryLoads()
    {
        QFETCH(QString, before);
        QFETCH(QString, account);
        QFETCH(QStringList, expected);
        start();
        const QString firstFile = h->historyFile();
        // Signing in to the account for a moment makes historyFile() give its path, so its file
        // can be prepared. The login further down goes back to the first account before the real
        // sequence starts.
        if (account != phone)
            QVERIFY(h->login(account));
        const QString file = h->historyFile();
        // The prepared entries are dated one and two minutes back, older than any copy made below,
        // so newest first puts the copies on top. The cloud gets the same two entries, so that
        // file and cloud agree before the copies come.
        const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-60);
        const QList<ClipboardItem> entries{textItem("file new", earlier), textItem("file old", earlier.addSecs(-60))};
        QVERIFY(writeFile(file, ClipboardItem::listToJsonBytes(entries)));
        QVERIFY(h->cloud->setClipboardItems(account, ClipboardItem::listToJson(entries)));
        if (account != phone)
            QVERIFY(h->login(phone));

        const auto gate = std::make_shared<QSemaphore>(); // outlives a test that fails while it is held
        // Occupies the file thread, so each load or save asked for from here on queues behind it.
        // The wait gives up after ten seconds, so the thread is not held forever if no release
        // comes.
        h->store->runOnFileThreadForTesting([gate] { gate->tryAcquire(1, 10000); });
        // Frees the file thread also when a check fails and returns early. When the test has
        // released the gate itself, this merely adds one more permit.
        const auto releaseGate = qScopeGuard([gate] { gate->release(); });
        // With false the login returns while its load is still queued, as isLoadingFiles()
        // confirms further down for the second login.
        if (before == "load")
            QVERIFY(h->login(phone, false));
        // In the "load" rows this copy is made while the first account's history is still held
        // back. In the "save" row that history is already loaded, and it is the copy's save that
        // queues ahead of the next load.
        if (before == "load" || before == "save")
            QVERIFY(offer(mimeOf({{"text/plain", "before"}})));
        QVERIFY(h->login(account, false));
        QVERIFY(h->store->isLoadingFiles());
        QVERIFY(offer(mimeOf({{"text/plain", "copied 1"}})));
        // The secret marker is honored during a load too: this copy must appear neither in the
        // list nor later in the file, between "copied 1" and "copied 2".
        QVERIFY(!offer(mimeOf({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}})));
        QVERIFY(offer(mimeOf({{"text/plain", "copied 2"}})));
        QVERIFY(offer(mimeOf({{"text/plain", "copied 3"}})));
        // Only the top three are compared, since the file's own entries cannot be in yet.
        QCOMPARE(titles(h->store->items()).mid(0, 3), expected.mid(0, 3));

        const QString other = QStringLiteral("13800000022");
        if (before == "sign out" || before == other) {
            // The account leaves while its load is held.
            if (before == other) {
                QVERIFY(h->login(other, false));
            } else {
                h->auth->logout();
                QTRY_VERIFY(!h->auth->currentUser());
                QVERIFY(h->settle());
            }
            // The load now ends for an account that is no longer signed in. Its copies must still
            // be merged into its own file before the checks read it.
            gate->release();
            QVERIFY(h->settle());
            h->store->flushFiles();
            QCOMPARE(titlesInFile(file), expected);
            // The record lists the ids that the cloud has not confirmed yet. It must name exactly
            // the three copies, the top three of the saved file, and not the two entries that came
            // from the file. Sets are compared, so the order in the record does not matter.
            QSet<QUuid> recorded;
            const QJsonArray added = QJsonDocument::fromJson(readFile(QFileInfo(file).path() + "/unconfirmed-changes.json"))
                                         .object().value("added").toArray();
            for (const QJsonValue &id : added)
                recorded.insert(QUuid(id.toString()));
            const QList<ClipboardItem> saved = *ClipboardItem::listFromJsonBytes(readFile(file));
            QCOMPARE(recorded, (QSet<QUuid>{saved[0].id(), saved[1].id(), saved[2].id()}));
            // The account that signed in meanwhile must see none of the copies, neither in its
            // list nor in its file.
            if (before == other) {
                QCOMPARE(titles(h->store->items()), QStringList());
                QCOMPARE(titlesInFile(h->historyFile()), QStringList());
            }
            // The cloud still holds the file's entries only: the pull keeps the copies.
            QVERIFY(h->login(phone));
            QCOMPARE(titles(h->store->items()), expected);
            // The copies also have to reach the cloud in the end. The upload follows in its own
            // time, hence the retrying compare.
            QTRY_COMPARE(titles(h->cloud->clipboardItems(account).value_or(QJsonArray())), expected);
            return;
        }
        gate->release();
        if (before == "quit") {
            // The quit waits for the load, so the copies reach the file.
            h->store.reset();
            QCOMPARE(titlesInFile(file), expected);
            return;
        }
        QVERIFY(h->settle());
        QCOMPARE(titles(h->store->items()), expected);
        QCOMPARE(titlesInFile(file), expected);
        QTRY_COMPARE(titles(h->cloud->clipboardItems(account).value_or(QJsonArray())), expected);
        // The first account's save, queued before the switch, must have gone to that account's
        // file and hold only its own copy.
        if (before == "save")
            QCOMPARE(titlesInFile(firstFile), QStringList{"before"});
    }

    void historyIsCutTo200()
    {
        start();
        QList<ClipboardItem> full;
        for (int i = 0; i < 500; ++i)
            full.append(textItem(QString::number(i)));
        // The pin sits on the very last entry, so the cut shows that a pin does not save an entry
        // from it.
        full[499].setPinned(true);
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(full)));
        QVERIFY(h->login(phone));
        // Loading does not shorten a long history; the cut comes with the next captured copy.
        // "newest" and the entries 0 to 198 make 200, and after "again" the list is "again",
        // "newest" and 0 to 197.
        QCOMPARE(h->store->items().size(), 500);
        QVERIFY(h->copyText("newest"));
        QCOMPARE(h->store->items().size(), 200);
        QCOMPARE(h->store->items().first().title(), QStringLiteral("newest"));
        QCOMPARE(h->store->items().last().title(), QStringLiteral("198"));
        QVERIFY(h->copyText("again"));
        QCOMPARE(h->store->items().size(), 200);
        QCOMPARE(h->store->items().last().title(), QStringLiteral("197"));
    }

    void qaRecognitionIsFedOnlyWithCapturedText()
    {
        start();
        // Captured text is passed to the question field only while this section is selected. The
        // steps below change one condition at a time, and the question must stay as the first copy
        // left it.
        h->store->setSelectedSection(SidebarSection::questionAnswers);
        QVERIFY(h->copyText("  我要退款 \n"));
        QCOMPARE(h->store->qaQuestion(), QStringLiteral("我要退款"));
        QCOMPARE(h->store->qaMatchedQuestion(), QStringLiteral("怎么申请退款？"));
        QVERIFY(!h->store->qaAnswer().isEmpty());

        // A file list makes a text entry whose title contains a word of the question, yet it is
        // not text the user copied, so recognition must not see it.
        QVERIFY(offer(mimeOf({{"text/uri-list", fileUriList({"/tmp/退款.txt"})}})));
        QCOMPARE(h->store->qaQuestion(), QStringLiteral("我要退款"));

        h->settings.setValue("captureText", false);
        QVERIFY(!offer(mimeOf({{"text/plain", "售后"}})));
        QCOMPARE(h->store->qaQuestion(), QStringLiteral("我要退款"));

        h->settings.setValue("captureText", true);
        // Here the text is captured but another section is open, so the question does not change
        // either.
        h->store->setSelectedSection(SidebarSection::clipboard);
        QVERIFY(h->copyText("售后"));
        QCOMPARE(h->store->qaQuestion(), QStringLiteral("我要退款"));
    }

    void sourceNames_data()
    {
        QTest::addColumn<QString>("declared");             // "org.nspasteboard.source"
        QTest::addColumn<RunningApplication>("owner");       // owner of the clipboard
        QTest::addColumn<RunningApplication>("frontmost");
        QTest::addColumn<QString>("expected");

        const RunningApplication none;
        const RunningApplication self{"app.mirelo.native", "Mirelo", 1, true};
        const RunningApplication editor{"org.example.editor", "编辑器", 7, false};
        const RunningApplication term{"org.example.term", "终端", 8, false};
        // The rows follow the order of choice: the declared source, the clipboard's owner, the
        // frontmost application, then the fallback text. A declared source that is not installed
        // skips the owner: the next row expects the frontmost name although an owner is known. Our
        // own application is passed over both as owner and as frontmost.
        QTest::newRow("declared and installed") << "org.example.tool" << editor << term << "Mys Tool";
        QTest::newRow("declared, not installed") << "org.example.gone" << editor << term << "终端";
        QTest::newRow("owner") << "" << editor << term << "编辑器";
        QTest::newRow("owner without a name") << "" << RunningApplication{"org.example.tool", "", 9, false} << term << "Mys Tool";
        QTest::newRow("our own copy") << "" << self << term << "终端";
        QTest::newRow("frontmost without a name") << "" << none << RunningApplication{"x", "", 3, false} << "上一个";
        QTest::newRow("we are in front") << "" << none << self << "上一个";
        QTest::newRow("nothing known") << "" << none << none << "上一个";
    }

    void sourceNames()
    {
        QFETCH(QString, declared);
        QFETCH(RunningApplication, owner);
        QFETCH(RunningApplication, frontmost);
        QFETCH(QString, expected);

        // No harness is needed: the name depends only on the snapshot and the workspace, so the
        // capture object is built directly on the fakes.
        FakeWorkspace workspace;
        FakeSettingsStore settings;
        // Every ".app" is taken out of the installed name, not just the ending: "My.apps Tool.app"
        // loses it twice and becomes the expected "Mys Tool".
        workspace.installed.insert("org.example.tool", "My.apps Tool.app");
        if (!frontmost.bundleIdentifier.isEmpty())
            workspace.frontmost = frontmost;
        auto data = mimeOf({{"text/plain", "x"}});
        if (!declared.isEmpty())
            data->setData(ClipboardSnapshot::SourceType, declared.toUtf8());
        // An empty identifier stands for no owner at all, so it is passed on as no value instead
        // of as an application without a name.
        const ClipboardSnapshot snapshot = ClipboardSnapshot::fromMimeData(
            *data, owner.bundleIdentifier.isEmpty() ? std::nullopt : std::optional(owner));
        QCOMPARE(ClipboardCapture(workspace, settings).sourceName(snapshot, QStringLiteral("上一个")), expected);
    }

    void copyWritesTheEntryBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("rtf");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("imageFile");
        QTest::addColumn<QStringList>("formats");

        // The expected formats are in sorted order, because the test sorts what was written before
        // it compares. An image entry whose file is gone falls back to text/plain, with the
        // entry's empty text.
        QTest::newRow("plain text") << "text" << "" << false << QStringList() << false << QStringList{"text/plain"};
        QTest::newRow("rich text") << "text" << "<i>t</i>" << true << QStringList() << false << QStringList{"text/html", "text/plain", "text/rtf"};
        QTest::newRow("file list") << "text" << "" << false << QStringList{"/tmp/a.txt", "/tmp/b c.txt"} << false << QStringList{"text/plain", "text/uri-list"};
        QTest::newRow("image") << "image" << "" << false << QStringList() << true << QStringList{"application/x-qt-image"};
        QTest::newRow("image file gone") << "image" << "" << false << QStringList() << false << QStringList{"text/plain"};
    }

    void copyWritesTheEntryBack()
    {
        QFETCH(QString, kind);
        QFETCH(QString, html);
        QFETCH(bool, rtf);
        QFETCH(QStringList, files);
        QFETCH(bool, imageFile);
        QFETCH(QStringList, formats);

        start();
        // A fixed clock makes the 350 ms window after our own write exact, so the later step to
        // its end does not depend on how fast the test runs.
        h->store->setClockForTesting(1'000'000);
        const QString rtfPath = h->store->richDataPath() + "/x.rtf";
        // The files are put in the account's own folders, because copy() reads an entry's files
        // from nowhere else. In the "image file gone" row the entry names a picture that is never
        // written.
        QVERIFY(writeFile(rtfPath, "{\\rtf1 t}"));
        const QString imagePath = h->store->imagesPath() + "/x.tiff";
        if (imageFile)
            QVERIFY(writeFile(imagePath, encodedImage("tiff")));
        const bool isImage = kind == "image";
        const QString text = isImage ? QString() : QStringLiteral("t");
        const ClipboardItem item(isImage ? ClipKind::image : ClipKind::text, isImage ? "图片" : "t", text,
                                 isImage ? std::optional(imagePath) : std::nullopt,
                                 html.isEmpty() ? std::nullopt : std::optional(html),
                                 rtf ? std::optional(rtfPath) : std::nullopt, files);
        h->store->copy(item);
        // All formats must go out in one write. A second write would replace the first and count
        // as another change.
        QCOMPARE(h->clipboard.writes.size(), 1);
        const QMimeData *written = h->clipboard.content();
        QStringList got = written->formats();
        got.sort();
        QCOMPARE(got, formats);
        if (formats.contains("text/plain"))
            QCOMPARE(written->text(), text);
        if (rtf)
            QCOMPARE(written->data("text/rtf"), QByteArray("{\\rtf1 t}"));
        if (!files.isEmpty())
            QCOMPARE(written->urls(), (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
        // Our own write is not captured, and the change is not looked at again.
        h->store->pollPasteboardNow();
        // At 350 ms the window is over and no longer hides the change. The entry must still not
        // come back, because the poll before has already dealt with that change.
        h->store->setClockForTesting(1'000'000 + 350);
        h->store->pollPasteboardNow();
        QVERIFY(h->store->items().isEmpty());
    }

    // Entry paths come from the history file and the cloud: only a regular
    // file of bounded size inside the account's own folder is read.
    void entryFilesAreReadOnlyInsideTheAccountFolder_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<bool>("readable");

        QTest::newRow("inside") << "inside" << qint64(1 << 20) << true;
        QTest::newRow("link to a file inside") << "link in" << qint64(1 << 20) << true;
        // The picture's encoded size is not known here, so -2 stands for exactly that size and -3
        // for one byte less; the test replaces both before reading.
        QTest::newRow("exactly the limit") << "inside" << qint64(-2) << true;
        QTest::newRow("over the limit") << "inside" << qint64(-3) << false;
        QTest::newRow("missing") << "missing" << qint64(1 << 20) << false;
        QTest::newRow("fifo") << "fifo" << qint64(1 << 20) << false;
        QTest::newRow("device") << "/dev/zero" << qint64(1 << 20) << false;
        QTest::newRow("folder") << "folder" << qint64(1 << 20) << false;
        QTest::newRow("outside the data folder") << "outside" << qint64(1 << 20) << false;
        QTest::newRow("another account's folder") << "other account" << qint64(1 << 20) << false;
        QTest::newRow("dot-dot out of the folder") << "dot-dot" << qint64(1 << 20) << false;
        QTest::newRow("link out of the folder") << "link out" << qint64(1 << 20) << false;
        QTest::newRow("relative") << "relative" << qint64(1 << 20) << false;
    }

    void entryFilesAreReadOnlyInsideTheAccountFolder()
    {
        QFETCH(QString, place);
        QFETCH(qint64, maxSize);
        QFETCH(bool, readable);

        start();
        const QByteArray image = encodedImage("tiff");
        const QString images = h->store->imagesPath();
        const QString inside = images + "/inside.tiff";
        QVERIFY(writeFile(inside, image));
        const QString outside = h->dataDir.path() + "/outside.tiff";
        QVERIFY(writeFile(outside, image));
        // A folder of the same form as a real account's, beside it under users, so that the
        // refusal can rest only on its belonging to someone else.
        const QString otherAccount = h->root() + "/users/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(writeFile(otherAccount + "/images/x.tiff", image));

        QString path;
        if (place == "inside" || place == "/dev/zero") {
            path = place == "inside" ? inside : place;
        } else if (place == "link in") {
            // The link and its target both lie in the account's folder, so it is allowed. The
            // "link out" case is placed inside as well, but its target is not, so what counts is
            // where a link leads.
            path = h->accountDir() + "/link.tiff";
            QVERIFY(QFile::link(inside, path));
        } else if (place == "missing") {
            path = images + "/gone.tiff";
        } else if (place == "fifo") {
            path = images + "/pipe.tiff";
            // Opening a pipe for reading can block until someone writes to it, so the store has to
            // turn it away without waiting for data.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (place == "folder") {
            path = images;
        } else if (place == "outside") {
            path = outside;
        } else if (place == "other account") {
            path = otherAccount + "/images/x.tiff";
        } else if (place == "dot-dot") {
            // The four steps up lead from images to the account folder, users, the root and the
            // data folder, where outside.tiff lies. The check below proves that the path reaches a
            // real file, so a refusal is due to the place and not to a wrong path.
            path = images + "/../../../../outside.tiff";
            QVERIFY(QFileInfo(path).isFile());
        } else if (place == "link out") {
            path = images + "/out.tiff";
            QVERIFY(QFile::link(outside, path));
        } else if (place == "relative") {
            // A file of this name exists in the images folder, but a relative path must not be
            // looked up there.
            path = "inside.tiff";
        }
        if (maxSize == -2)
            maxSize = image.size();
        else if (maxSize == -3)
            maxSize = image.size() - 1;

        const std::optional<QByteArray> read = h->store->readEntryFile(path, maxSize);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, image);

        if (maxSize != (1 << 20))
            return; // copy has its own limit
        // copy() takes the file as the entry's image or RTF only when it may read it.
        const ClipboardItem imageItem(ClipKind::image, "图片", QString(), path, std::nullopt, std::nullopt);
        h->store->copy(imageItem);
        // With a readable file the picture is written and no text; with a refused one the text
        // takes its place, so exactly one of the two is present.
        QCOMPARE(h->clipboard.content()->hasImage(), readable);
        QCOMPARE(h->clipboard.content()->hasText(), !readable);
        const ClipboardItem richItem(ClipKind::text, "t", "t", std::nullopt, std::nullopt, path);
        h->store->copy(richItem);
        // A refused RTF file costs the entry only that format; its plain text is written in either
        // case.
        QCOMPARE(h->clipboard.content()->hasFormat("text/rtf"), readable);
        QCOMPARE(h->clipboard.content()->text(), QStringLiteral("t"));
    }

    void entryFilesAreNotReadSignedOut()
    {
        start();
        const QString inside = h->store->imagesPath() + "/inside.tiff";
        QVERIFY(writeFile(inside, encodedImage("tiff")));
        // The same call succeeds first, so the refusal after the sign-out can only come from the
        // missing account.
        QVERIFY(h->store->readEntryFile(inside, 1 << 20));
        h->auth->logout();
        QTRY_VERIFY(!h->auth->currentUser());
        QVERIFY(!h->store->readEntryFile(inside, 1 << 20));
        h->store->copy(ClipboardItem(ClipKind::text, "t", "t", std::nullopt, std::nullopt, inside));
        QVERIFY(!h->clipboard.content()->hasFormat("text/rtf"));
    }

    void ignoreWindowEnds()
    {
        start();
        const qint64 t = 1'000'000;
        h->store->setClockForTesting(t);
        h->store->copy(textItem("mine"));
        // The window covers 0 to 349 ms after our write. A copy at 349 is ignored for good, so
        // only "theirs", offered at 350, is in the list at the end.
        h->store->setClockForTesting(t + 349);
        QVERIFY(!offer(mimeOf({{"text/plain", "inside the window"}})));
        // The window's last moment already passes.
        h->store->setClockForTesting(t + 350);
        QVERIFY(offer(mimeOf({{"text/plain", "theirs"}})));
        QCOMPARE(h->store->items().size(), 1);
        QCOMPARE(h->store->items().first().title(), QStringLiteral("theirs"));
    }

    // The poll after our own write comes long after the window (a busy main
    // thread): what the clipboard holds decides, not the clock.
    void ownWriteAfterABusyMainThread_data()
    {
        QTest::addColumn<bool>("answer");   // copyAnswer() instead of copy()
        QTest::addColumn<QString>("then"); // what happens on the clipboard before the late poll
        QTest::addColumn<bool>("captured");

        // The rows separate our own write from what merely resembles it. A bare change notice over
        // our content is still ours, but the same text set by another program is a new copy, and
        // so is one from a text field of our own application. Neither equal text nor the owner
        // alone decides.
        QTest::newRow("entry, nothing else") << false << "" << false;
        QTest::newRow("answer, nothing else") << true << "" << false;
        QTest::newRow("entry, change notice only") << false << "bump" << false;
        QTest::newRow("entry, another program's text") << false << "other" << true;
        QTest::newRow("entry, another program copies the same text") << false << "same" << true;
        QTest::newRow("answer, a text field of ours copies") << true << "in-app" << true;
    }

    void ownWriteAfterABusyMainThread()
    {
        QFETCH(bool, answer);
        QFETCH(QString, then);
        QFETCH(bool, captured);

        start();
        const qint64 t = 1'000'000;
        h->store->setClockForTesting(t);
        QString written = QStringLiteral("mine");
        if (answer) {
            // Setting the question finds the answer at once, so it can be noted here and offered
            // again as the "same" text.
            h->store->setQAQuestion("我要退款");
            written = h->store->qaAnswer();
            h->store->copyAnswer();
        } else {
            h->store->copy(textItem(written));
        }
        if (then == "bump")
            h->clipboard.bump();
        else if (then == "other")
            h->clipboard.setText("theirs");
        else if (then == "same")
            h->clipboard.setText(written);
        else if (then == "in-app")
            h->clipboard.setText("typed here", h->clipboard.ownApplication);
        // One minute is far past the 350 ms window, so the clock can no longer excuse our own
        // write.
        h->store->setClockForTesting(t + 60'000);
        h->store->pollPasteboardNow();
        QCOMPARE(h->store->items().size(), captured ? 1 : 0);
        if (captured && then == "in-app")
            QCOMPARE(h->store->items().first().title(), QStringLiteral("typed here"));
        // Later polls without a change add nothing.
        h->store->pollPasteboardNow();
        QCOMPARE(h->store->items().size(), captured ? 1 : 0);
    }

    void copyAnswer()
    {
        start();
        // With no question set there is no answer, and the clipboard must keep what it holds
        // instead of being overwritten with empty text.
        h->store->copyAnswer(); // no answer: nothing happens
        QCOMPARE(h->clipboard.writes.size(), 0);
        QVERIFY(h->copyText("before"));

        h->store->setQAQuestion("我要退款");
        // The clock is fixed only after "before" was captured, so that copy comes in the ordinary
        // way and the following poll falls inside the window of the answer's write.
        h->store->setClockForTesting(1'000'000);
        h->store->copyAnswer();
        QCOMPARE(h->clipboard.writes.size(), 1);
        QCOMPARE(h->clipboard.content()->text(), h->store->qaAnswer());
        h->store->pollPasteboardNow();
        // Still only "before": the answer we wrote was not captured as an entry.
        QCOMPARE(h->store->items().size(), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// at the end of this one, after the class is complete.
QTEST_MAIN(TestCoreCapture)
#include "tst_core_capture.moc"
