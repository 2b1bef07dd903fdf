/*
 * Tests QtClipboard against other programs on a private X display. A test lets xclip or the helper
 * take the clipboard, waits until the change counter has moved, and then examines snapshot(),
 * which returns its result directly, or read(), which delivers it later to a callback. Other tests
 * write through setMimeData() and read the result back with xclip. The processes stay in m_owners,
 * because X11 clipboard data lives in the program that offers it. init() and cleanup() run around
 * each test and each data row, so none inherits a clipboard object or an owner.
 */
#include "DeferredImageMimeData.h"
#include "PrivateXServer.h"
#include "QtClipboard.h"
#include "Xclip.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <signal.h>

using namespace std::chrono_literals;

// The real CLIPBOARD of a display of our own, filled by other programs:
// xclip (one format a run) and a small Qt program that offers several.
class TestQtClipboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<QtClipboard> m_clipboard;
    // Destroying a QProcess kills its program, and with it the clipboard content. Owners therefore
    // stay here until cleanup(), or until a test ends them itself.
    std::vector<std::unique_ptr<QProcess>> m_owners;
    QTemporaryDir m_dir;

    // Another program takes the clipboard; returns once we saw the change.
    QProcess *ownWithXclip(const QString &target, const QByteArray &bytes)
    {
        // The count is taken before the program starts; taken later, it could already include the
        // change that is waited for.
        const int before = m_clipboard->changeCount();
        std::unique_ptr<QProcess> process = Xclip::own(bytes, target);
        if (!process)
            return nullptr;
        if (!QTest::qWaitFor([&] { return m_clipboard->changeCount() > before; }, 10000))
            return nullptr;
        m_owners.push_back(std::move(process));
        // The vector keeps ownership. The pointer stays valid while the vector grows, since only
        // the unique_ptr moves, but not after m_owners is cleared.
        return m_owners.back().get();
    }

    // Makes the helper offer several formats at once, each given as type=value. Two waits are
    // needed: the helper's ready message says that it has done its part, and the counter says that
    // our clipboard has seen it. Null means that the start or one of the waits failed.
    QProcess *ownWithHelper(const QStringList &formats)
    {
        const int before = m_clipboard->changeCount();
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(CLIPBOARD_HELPER), formats);
        if (!process->waitForStarted())
            return nullptr;
        QByteArray output;
        // The output is collected over the rounds of the wait, because the word may arrive in
        // pieces.
        if (!QTest::qWaitFor([&] { return (output += process->readAllStandardOutput()).contains("ready"); }, 10000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return m_clipboard->changeCount() > before; }, 10000))
            return nullptr;
        m_owners.push_back(std::move(process));
        return m_owners.back().get();
    }

    QByteArray pngBytes()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    }

private:
    QString bytesAsFile(const QByteArray &bytes)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("data%1").arg(++n));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // A new object has made no write of its own yet, which ownWriteIsKnownUntilReplaced()
        // checks first.
        m_clipboard = std::make_unique<QtClipboard>();
    }
    void cleanup()
    {
        // When the owner is one of ours, its exit is one more change: let it
        // arrive here rather than in the next test.
        const bool externalOwner = !m_owners.empty() && !QGuiApplication::clipboard()->ownsClipboard();
        // The counter has to be read before the owners are ended, or their last change could be
        // missed. If this process owns the clipboard, their exit changes nothing and waiting would
        // only use up the five seconds.
        const int before = m_clipboard->changeCount();
        Xclip::end(m_owners);
        if (externalOwner)
            (void)QTest::qWaitFor([&] { return m_clipboard->changeCount() > before; }, 5000);
        // The clipboard goes last because the wait above still reads its counter.
        m_clipboard.reset();
    }

    void xclipText()
    {
        QVERIFY(ownWithXclip("UTF8_STRING", "héllo 世界\n"));
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        // TARGETS is how X11 asks for the list of formats. It is not content and must not be
        // listed as such.
        QVERIFY(!snapshot.formats().contains("TARGETS"));
        QCOMPARE(snapshot.text(), QString("héllo 世界\n"));
        QVERIFY(!snapshot.html());
        QVERIFY(snapshot.fileUrls().isEmpty());
        QVERIFY(!snapshot.isMarkedSecret());
        // xclip's window says nothing about its program.
        QCOMPARE(snapshot.ownerApplication(), std::nullopt);
    }

    void xclipLatin1String()
    {
        // Old programs offer only STRING, which is Latin-1.
        QVERIFY(ownWithXclip("STRING", "\xE9t\xE9"));
        // Each E9 byte is one é in Latin-1. The same three bytes are not valid UTF-8, so decoding
        // them that way would not give this text.
        QCOMPARE(m_clipboard->snapshot().text(), QString("été"));
    }

    void xclipHtml()
    {
        QVERIFY(ownWithXclip("text/html", "<b>粗体</b>"));
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        QCOMPARE(snapshot.formats(), QStringList{"text/html"});
        QCOMPARE(snapshot.html(), QString("<b>粗体</b>"));
        QVERIFY(!snapshot.text());
    }

    void xclipUriListIsNotText()
    {
        QVERIFY(ownWithXclip("text/uri-list", "file:///tmp/a%20b.txt\r\nhttps://example.com/\r\nfile:///tmp/%E5%9B%BE.png\r\n"));
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasText()); // what Qt alone would say
        QVERIFY(!snapshot.text());
        const QList<QUrl> urls = snapshot.fileUrls();
        // Three addresses were offered and two are expected, since the https one is not a file.
        // The escapes are decoded: a%20b.txt becomes a b.txt.
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls.at(0).toLocalFile(), QString("/tmp/a b.txt"));
        QCOMPARE(urls.at(1).toLocalFile(), QString("/tmp/图.png"));
    }

    void xclipPng()
    {
        const QByteArray png = pngBytes();
        QVERIFY(ownWithXclip("image/png", png));
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        // The bytes must be those the owner sent, not the picture encoded anew. No TIFF may be
        // made up from them either.
        QCOMPARE(snapshot.png(), png);
        QVERIFY(!snapshot.tiff());
        QVERIFY(!snapshot.text());
        QCOMPARE(QImage::fromData(*snapshot.png()).size(), QSize(4, 3));
    }

    void xclipRtf()
    {
        QVERIFY(ownWithXclip("text/rtf", "{\\rtf1 x}"));
        QCOMPARE(m_clipboard->snapshot().rtf(), QByteArray("{\\rtf1 x}"));
    }

    void xclipPasswordHint()
    {
        QVERIFY(ownWithXclip("x-kde-passwordManagerHint", "secret"));
        // The hint alone is enough; no text has to be offered with it.
        QVERIFY(m_clipboard->snapshot().isMarkedSecret());
    }

    void helperWithSeveralFormats()
    {
        QVERIFY(ownWithHelper({"text/plain=hunter2", "text/html=<i>hunter2</i>",
                               "x-kde-passwordManagerHint=secret",
                               "org.nspasteboard.source=org.example.Vault"}));
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        QVERIFY(!snapshot.formats().contains("TARGETS"));
        QCOMPARE(snapshot.text(), QString("hunter2"));
        QCOMPARE(snapshot.html(), QString("<i>hunter2</i>"));
        QVERIFY(snapshot.isMarkedSecret());
        QCOMPARE(snapshot.sourceBundleIdentifier(), QString("org.example.Vault"));
        // The source that the data names goes before the program that owns the clipboard: here the
        // helper is the owner, but org.example.Vault is reported. Without such an entry the source
        // is the owner, as ownerIsFoundFromItsWindows() checks.
        QCOMPARE(snapshot.sourceApplication().value_or(RunningApplication{}).bundleIdentifier, QString("org.example.Vault"));
    }

    void ownerIsFoundFromItsWindows()
    {
        QProcess *helper = ownWithHelper({"text/plain=from the helper"});
        QVERIFY(helper);
        const auto owner = m_clipboard->snapshot().ownerApplication();
        QVERIFY(owner);
        QCOMPARE(owner->processId, helper->processId());
        // No desktop file describes the helper here, so its id and its name are both
        // clipboard_helper. ownerNamedByItsDesktopFile() shows the same program with such a file.
        QCOMPARE(owner->bundleIdentifier, QString("clipboard_helper"));
        QCOMPARE(owner->localizedName, QString("clipboard_helper"));
        QVERIFY(!owner->isCurrentProcess);
        // No owner's data is asked for just to name the owner.
        QCOMPARE(m_clipboard->snapshot().sourceApplication(), owner);
    }

    void ownerNamedByItsDesktopFile()
    {
        const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
        QVERIFY(QDir().mkpath(folder));
        QFile desktop(folder + "/org.example.Helper.desktop");
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Helper\nName[zh_CN]=示例助手\n"
                      "Exec=clipboard_helper %U\nStartupWMClass=clipboard_helper\n");
        desktop.close();
        m_clipboard = std::make_unique<QtClipboard>(); // reads the desktop files afresh

        QVERIFY(ownWithHelper({"text/plain=x"}));
        const auto owner = m_clipboard->snapshot().ownerApplication();
        QVERIFY(owner);
        // The id is now the file's name without its ending, and the name is the zh_CN one rather
        // than the plain Helper.
        QCOMPARE(owner->bundleIdentifier, QString("org.example.Helper"));
        QCOMPARE(owner->localizedName, QString("示例助手"));
        // Left in place, the file would rename the helper for whatever looks it up later.
        QVERIFY(desktop.remove());
    }

    void ownerLeaving()
    {
        QProcess *xclip = ownWithXclip("UTF8_STRING", "short-lived");
        QVERIFY(xclip);
        // Counted again after xclip has taken the clipboard, so that only its departure can
        // satisfy the wait below.
        const int before = m_clipboard->changeCount();
        xclip->kill();
        xclip->waitForFinished();
        // This destroys the process, so xclip must not be used after it. It also leaves m_owners
        // empty, which keeps cleanup() from waiting for an exit that has already happened.
        m_owners.clear();
        QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->changeCount() > before, 10000);
        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        QVERIFY(snapshot.formats().isEmpty());
        QVERIFY(!snapshot.text());
        QCOMPARE(snapshot.ownerApplication(), std::nullopt);
    }

    void sameTextTwiceCountsTwice()
    {
        QVERIFY(ownWithXclip("UTF8_STRING", "again"));
        const int first = m_clipboard->changeCount();
        // The first owner is still running, so this is a change of owner with equal text. The
        // counter follows the change, not a comparison of content.
        QVERIFY(ownWithXclip("UTF8_STRING", "again"));
        QVERIFY(m_clipboard->changeCount() > first);
    }

    void writeIsReadByOthers()
    {
        // Starting with a foreign owner makes the write below take the clipboard over from another
        // program.
        QVERIFY(ownWithXclip("UTF8_STRING", "before"));
        QSignalSpy changed(m_clipboard.get(), &Clipboard::changed);
        const int before = m_clipboard->changeCount();

        auto data = std::make_unique<QMimeData>();
        data->setData("text/rtf", "{\\rtf1 r}");
        data->setHtml("<b>复制</b>");
        data->setText("复制");
        data->setUrls({QUrl::fromLocalFile("/tmp/x y.txt")});
        data->setText("复制"); // setUrls does not touch text/plain, but be explicit
        m_clipboard->setMimeData(std::move(data));
        // Our own write moves the counter at once, exactly once.
        QCOMPARE(m_clipboard->changeCount(), before + 1);
        QCOMPARE(changed.size(), 1);

        QCOMPARE(QString::fromUtf8(Xclip::read("UTF8_STRING")), QString("复制"));
        QCOMPARE(QString::fromUtf8(Xclip::read("text/html")), QString("<b>复制</b>"));
        QCOMPARE(Xclip::read("text/rtf"), QByteArray("{\\rtf1 r}"));
        // A file address is passed on in encoded form, so the space in x y.txt appears as %20.
        QVERIFY(Xclip::read("text/uri-list").contains("file:///tmp/x%20y.txt"));

        const ClipboardSnapshot snapshot = m_clipboard->snapshot();
        QCOMPARE(snapshot.text(), QString("复制"));
        QVERIFY(snapshot.ownerApplication().value_or(RunningApplication{}).isCurrentProcess);
        // Serving other programs is no change of content.
        QTest::qWait(200);
        QCOMPARE(m_clipboard->changeCount(), before + 1);
    }

    // Whether the clipboard still holds our last write, whatever happened to the counter.
    void ownWriteIsKnownUntilReplaced_data()
    {
        // The step taken between our write and the final check; an empty string means none.
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("holds");
        QTest::newRow("nothing since") << "" << true;
        QTest::newRow("read by another program") << "read" << true;
        QTest::newRow("another program copies") << "xclip" << false;
        QTest::newRow("a text field of ours copies") << "in-app" << false;
    }

    void ownWriteIsKnownUntilReplaced()
    {
        QFETCH(QString, then);
        QFETCH(bool, holds);

        // Nothing has been written through this object yet, whatever the display still holds.
        QVERIFY(!m_clipboard->holdsOwnWrite());
        auto data = std::make_unique<QMimeData>();
        data->setText("ours");
        m_clipboard->setMimeData(std::move(data));
        QVERIFY(m_clipboard->holdsOwnWrite());
        const int before = m_clipboard->changeCount();
        if (then == "read") {
            QCOMPARE(QString::fromUtf8(Xclip::read("UTF8_STRING")), QString("ours"));
        } else if (then == "xclip") {
            QVERIFY(ownWithXclip("UTF8_STRING", "theirs"));
        } else if (then == "in-app") {
            QGuiApplication::clipboard()->setText("typed");
            // Waiting for the counter makes sure that the change has been noticed before the
            // answer is checked.
            QTRY_VERIFY(m_clipboard->changeCount() > before);
        }
        // Being read leaves the write in place. A copy by another program ends it, and so does one
        // made in this process past QtClipboard.
        QCOMPARE(m_clipboard->holdsOwnWrite(), holds);
    }

    // read() asks the owner over a connection of its own and lists and reads
    // formats as Qt does, also a text sent in pieces (INCR).
    void readAgreesWithQt_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("bytes");
        // The name to read can differ from the target offered: UTF8_STRING and STRING are both
        // read as text/plain.
        QTest::addColumn<QString>("format"); // what to read

        QByteArray log;
        // The line number makes each line different, so a piece that is lost, repeated or out of
        // place changes the text. The loop ends with the first line that reaches 8 MiB.
        for (int i = 0; log.size() < 8 * 1024 * 1024; ++i)
            log += "第" + QByteArray::number(i) + "行 INFO request done\n";
        QTest::newRow("UTF8_STRING") << "UTF8_STRING" << QByteArray("héllo 世界\n") << "text/plain";
        QTest::newRow("STRING only, Latin-1") << "STRING" << QByteArray("\xE9t\xE9") << "text/plain";
        QTest::newRow("utf-8 text/plain only") << "text/plain;charset=utf-8" << QByteArray("中文") << "text/plain;charset=utf-8";
        QTest::newRow("html") << "text/html" << QByteArray("<b>粗体</b>") << "text/html";
        QTest::newRow("png") << "image/png" << pngBytes() << "image/png";
        QTest::newRow("8 MiB text in pieces") << "UTF8_STRING" << log << "text/plain";
    }
    void readAgreesWithQt()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);

        QVERIFY(ownWithXclip(target, bytes));
        std::optional<ClipboardSnapshot> read;
        m_clipboard->read({format}, this, [&](const ClipboardSnapshot &snapshot) { read = snapshot; });
        // The callback writes into a local variable, and the optional stays empty until the answer
        // is there.
        QTRY_VERIFY_WITH_TIMEOUT(read, 20000);
        const ClipboardSnapshot qt = m_clipboard->snapshot();
        QStringList qtFormats = qt.formats();
        qtFormats.removeAll("application/x-qt-image"); // Qt's in-process name for any image
        QCOMPARE(read->formats(), qtFormats);
        QCOMPARE(read->text(), qt.text());
        // Text is compared after decoding, because its bytes depend on the target: é is one byte
        // in STRING and two in UTF8_STRING. The other formats must match the offered bytes
        // exactly.
        if (format.startsWith("text/plain")) {
            QVERIFY(read->text() && !read->text()->isEmpty());
        } else {
            QCOMPARE(read->data(format), bytes);
            QCOMPARE(qt.data(format), bytes);
        }
        QVERIFY(read->missingFormats().isEmpty());
    }

    // A snapshot from read() holds what was asked; the rest reads as empty
    // and is named, so the caller can ask for it.
    void readHoldsWhatItWasAskedFor()
    {
        QVERIFY(ownWithHelper({"text/plain=粗体", "text/html=<b>粗体</b>", "x-kde-passwordManagerHint=secret"}));
        std::optional<ClipboardSnapshot> read;
        // Two of the three offered formats are asked for, and one that the owner does not have.
        m_clipboard->read({"text/html", "x-kde-passwordManagerHint", "image/png"}, this,
                          [&](const ClipboardSnapshot &snapshot) { read = snapshot; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        // The list covers what the owner offers, not just what was read.
        QCOMPARE(read->formats(), m_clipboard->snapshot().formats());
        QCOMPARE(read->html(), QString("<b>粗体</b>"));
        QVERIFY(read->isMarkedSecret());
        QCOMPARE(read->text(), QString());
        // Only text/plain is missing, as it was offered but not asked for. image/png was asked for
        // but never offered, so it is not named.
        QCOMPARE(read->missingFormats(), QStringList{"text/plain"});
    }

    // An owner that never answers: the read gives up and says the clipboard is
    // empty; its late answers do not pass for the next owner's; a read still
    // out when the clipboard goes is never delivered.
    void silentOwner()
    {
        QProcess *xclip = ownWithXclip("UTF8_STRING", "asleep");
        QVERIFY(xclip);
        // A stopped process keeps its connection and stays the owner, but it cannot answer.
        // Killing it would give up the clipboard instead, which ownerLeaving() covers.
        QCOMPARE(::kill(xclip->processId(), SIGSTOP), 0);
        // The short limit has to be set before the read, which is meant to run into it.
        m_clipboard->setReadTimeout(300ms);
        std::optional<ClipboardSnapshot> read;
        m_clipboard->read({"text/plain"}, this, [&](const ClipboardSnapshot &snapshot) { read = snapshot; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        QVERIFY(read->formats().isEmpty());
        QVERIFY(!read->text());

        QCOMPARE(::kill(xclip->processId(), SIGCONT), 0); // now it answers what it was asked
        // Gives the late answers time to arrive while no read is waiting for them.
        QTest::qWait(200);
        QProcess *next = ownWithXclip("UTF8_STRING", "awake");
        QVERIFY(next);
        m_clipboard->setReadTimeout(5s);
        // Without this the earlier result would satisfy the wait below at once.
        read.reset();
        m_clipboard->read({"text/plain"}, this, [&](const ClipboardSnapshot &snapshot) { read = snapshot; });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        QCOMPARE(read->text(), QString("awake"));

        QCOMPARE(::kill(next->processId(), SIGSTOP), 0);
        bool delivered = false;
        // The limit is far longer than the test, so a silent callback cannot be explained by a
        // timeout. Conversely, a timeout would deliver an empty snapshot, as the first read shows.
        m_clipboard->setReadTimeout(60s);
        m_clipboard->read({"text/plain"}, this, [&](const ClipboardSnapshot &) { delivered = true; });
        QTest::qWait(200);
        m_clipboard = std::make_unique<QtClipboard>(); // stops the read under way
        QTest::qWait(100);
        QVERIFY(!delivered);
    }

    void writtenImageIsOfferedAsPng()
    {
        auto data = std::make_unique<QMimeData>();
        data->setImageData(QImage::fromData(pngBytes()));
        m_clipboard->setMimeData(std::move(data));
        const QImage read = QImage::fromData(Xclip::read("image/png"), "PNG");
        QCOMPARE(read.size(), QSize(4, 3));
    }

    // A picture prepared aside reaches other programs as the picture itself,
    // in PNG and in the other types Qt writes; one whose data breaks off
    // after its header gives them nothing, and nothing crashes.
    void deferredImageIsOffered_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("whole");
        QTest::newRow("png") << "image/png" << true;
        QTest::newRow("bmp") << "image/bmp" << true;
        QTest::newRow("png of a broken file") << "image/png" << false;
    }
    void deferredImageIsOffered()
    {
        QFETCH(QString, type);
        QFETCH(bool, whole);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "TIFF"));
        // This keeps the 8-byte TIFF header and 56 bytes after it, far from a complete picture of
        // 40 by 30 pixels.
        if (!whole)
            tiff.truncate(64);
        m_clipboard->setMimeData(std::make_unique<DeferredImageMimeData>(tiff));
        // This holds for the broken picture too: the write counts as ours even if nobody can get
        // an image from it.
        QVERIFY(m_clipboard->holdsOwnWrite());
        // No format is named, so Qt recognises PNG or BMP from the data itself. Data that holds no
        // picture gives a null image, which is what the broken row expects.
        const QImage read = QImage::fromData(Xclip::read(type));
        QCOMPARE(read.isNull(), !whole);
        if (whole) {
            QCOMPARE(read.size(), image.size());
            QCOMPARE(read.pixel(5, 5), image.pixel(5, 5));
        }
    }
};

MIRELO_PRIVATE_X_TEST_MAIN(TestQtClipboard)
#include "tst_qtclipboard.moc"
