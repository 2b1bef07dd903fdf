#include "PrivateXServer.h"

#include "AuthStore.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "ImageCodec.h"
#include "PlainJson.h"
#include "QtClipboard.h"
#include "QtHttpTransport.h"
#include "X11Workspace.h"
#include "Xclip.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <signal.h>

// Capture from the real CLIPBOARD of a display of our own, filled by other
// programs: xclip (one format a run) and a small Qt program offering several.
class TestCoreXClipboard : public QObject
{
    Q_OBJECT

    const QString phone = QStringLiteral("13800000041");
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QTemporaryDir> m_cloudDir;
    QTemporaryDir m_files;
    std::unique_ptr<DevCloudServer> m_cloud;
    QtHttpTransport m_http;
    FakeKeychain m_keychain;
    FakeSettingsStore m_settings;
    std::unique_ptr<QtClipboard> m_clipboard;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ClipboardStore> m_store;
    std::vector<std::unique_ptr<QProcess>> m_owners;

    ClipboardStore &store() { return *m_store; }

    // What became of another program's offer.
    static inline const QString captured = QStringLiteral("captured");
    static inline const QString notCaptured = QStringLiteral("seen, nothing captured");
    static inline const QString unseen = QStringLiteral("no clipboard change seen");

    // Another program takes the clipboard; says whether the store made an entry of it.
    QString offerWithXclip(const QString &target, const QByteArray &bytes)
    {
        const Offer offer = beginOffer();
        std::unique_ptr<QProcess> process = Xclip::own(bytes, target);
        if (!process)
            return QStringLiteral("xclip did not start");
        m_owners.push_back(std::move(process));
        return endOffer(offer);
    }

    QString offerWithHelper(const QStringList &formats)
    {
        const Offer offer = beginOffer();
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(CLIPBOARD_HELPER), formats);
        if (!process->waitForStarted())
            return QStringLiteral("the helper did not start");
        m_owners.push_back(std::move(process));
        return endOffer(offer);
    }

    struct Offer
    {
        int changes;
        qsizetype items;
    };
    Offer beginOffer() { return {m_clipboard->changeCount(), store().items().size()}; }
    // Waits for the change to reach our clipboard, then runs the poll step that
    // looks at it (a no-op when the timer was first): its outcome is final.
    QString endOffer(const Offer &before)
    {
        if (!QTest::qWaitFor([&] { return m_clipboard->changeCount() > before.changes; }, 10000))
            return unseen;
        store().pollPasteboardNow();
        return store().items().size() != before.items ? captured : notCaptured;
    }

    static QByteArray pngBytes(QSize size = {6, 4})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QString touch(const QString &name)
    {
        QFile f(m_files.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }

private Q_SLOTS:
    void init()
    {
        m_settings.remove("captureText");
        m_settings.remove("captureURLs");
        m_settings.remove("captureImages");
        m_settings.remove("captureRichText");
        m_dataDir = std::make_unique<QTemporaryDir>();
        m_cloudDir = std::make_unique<QTemporaryDir>();
        m_cloud = std::make_unique<DevCloudServer>(m_cloudDir->path());
        m_cloud->setPasswordIterations(1000);
        QVERIFY(m_cloud->listen());
        m_cloud->addAccount(phone, "pass-1234");
        const auto token = m_cloud->issueToken(phone);
        QVERIFY(token);
        m_keychain.items.insert({"app.mirelo.test.core.auth", AuthStore::keychainAccount()}, token->toUtf8());
        m_clipboard = std::make_unique<QtClipboard>();
        m_workspace = std::make_unique<X11Workspace>();
        m_auth = std::make_unique<AuthStore>(m_http, m_keychain, m_cloud->baseUrl(), "app.mirelo.test.core.auth");
        m_store = std::make_unique<ClipboardStore>(*m_auth, *m_clipboard, *m_workspace, m_settings, m_dataDir->path());
        QTRY_VERIFY_WITH_TIMEOUT(m_auth->currentUser().has_value(), 10000);
        // The account's reload has run once its Q&A list is there.
        QTRY_VERIFY_WITH_TIMEOUT(!m_store->qaEntries().isEmpty(), 10000);
    }

    void cleanup()
    {
        Xclip::end(m_owners);
        m_store.reset();
        m_auth.reset();
        m_workspace.reset();
        m_clipboard.reset();
        m_cloud.reset();
    }

    void tiffSupportIsInstalled()
    {
        QVERIFY2(ImageCodec::canWriteTiff(), "the Qt TIFF image plugin (qt6-image-formats-plugins) is missing");
    }

    void plainTextAndLinks()
    {
        QCOMPARE(offerWithXclip({}, " \n第一段 text \n"), captured);
        ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::text);
        QCOMPARE(item.title(), QStringLiteral("第一段 text"));
        QCOMPARE(item.text(), QStringLiteral("第一段 text"));

        QCOMPARE(offerWithXclip({}, "  HTTPS://example.com/path?q=1\n"), captured);
        item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::url);
        QCOMPARE(item.title(), QStringLiteral("HTTPS://example.com/path?q=1"));
        QCOMPARE(store().items().size(), 2);
    }

    void htmlComesWithText()
    {
        // HTML alone is no text: nothing to capture.
        QCOMPARE(offerWithXclip("text/html", "<b>only html</b>"), notCaptured);
        QCOMPARE(offerWithHelper({"text/plain=粗体", "text/html=<b>粗体</b>", "text/rtf={\\rtf1 b}"}), captured);
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.title(), QStringLiteral("粗体"));
        QCOMPARE(item.html(), QStringLiteral("<b>粗体</b>"));
        QVERIFY(item.rtfPath());
        QFile rtf(*item.rtfPath());
        QVERIFY(rtf.open(QIODevice::ReadOnly));
        QCOMPARE(rtf.readAll(), QByteArray("{\\rtf1 b}"));
        QCOMPARE(item.source(), QStringLiteral("clipboard_helper"));

        m_settings.setValue("captureRichText", false);
        QCOMPARE(offerWithHelper({"text/plain=粗体", "text/html=<b>粗体</b>"}), captured);
        QVERIFY(!store().items().first().html());
    }

    void fileList()
    {
        const QString a = touch("报告 一.txt");
        const QString b = touch("b.png");
        const QByteArray uris = QUrl::fromLocalFile(a).toEncoded() + "\r\n" + QUrl::fromLocalFile(b).toEncoded() + "\r\n";
        m_settings.setValue("captureText", false);
        m_settings.setValue("captureImages", false);
        QCOMPARE(offerWithXclip("text/uri-list", uris), captured);
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::text);
        QCOMPARE(item.title(), QStringLiteral("报告 一.txt、b.png"));
        QCOMPARE(item.fileURLs(), (QStringList{a, b}));
    }

    void image()
    {
        QCOMPARE(offerWithXclip("image/png", pngBytes()), captured);
        const ClipboardItem item = store().items().first();
        QCOMPARE(item.kind(), ClipKind::image);
        QCOMPARE(item.title(), QStringLiteral("图片"));
        QVERIFY(item.imagePath()->endsWith(".tiff"));
        QImageReader reader(*item.imagePath());
        QCOMPARE(reader.format(), QByteArray("tiff"));
        QCOMPARE(reader.read().size(), QSize(6, 4));
    }

    void settingsRefuse()
    {
        m_settings.setValue("captureText", false);
        QCOMPARE(offerWithXclip({}, "words"), notCaptured);
        m_settings.setValue("captureURLs", false);
        QCOMPARE(offerWithXclip({}, "https://example.com"), notCaptured);
        m_settings.setValue("captureImages", false);
        QCOMPARE(offerWithXclip("image/png", pngBytes()), notCaptured);
        QVERIFY(store().items().isEmpty());
    }

    void secretsAreNotCaptured()
    {
        QCOMPARE(offerWithHelper({"text/plain=hunter2", "x-kde-passwordManagerHint=secret"}), notCaptured);
        QCOMPARE(offerWithHelper({"text/plain=hunter2", "org.nspasteboard.ConcealedType="}), notCaptured);
        QVERIFY(store().items().isEmpty());
        QFile history(m_dataDir->path() + "/MireloNative/users/" + PlainJson::uuidText(m_auth->currentUser()->id)
                      + "/clipboard-items.json");
        if (history.open(QIODevice::ReadOnly))
            QVERIFY(!history.readAll().contains("hunter2"));
    }

    void copyPutsTheEntryBack()
    {
        QCOMPARE(offerWithXclip({}, "往返 text"), captured);
        Xclip::end(m_owners); // xclip gone: the clipboard is empty again
        QTest::qWait(300);
        const int count = store().items().size();
        // The clock stands still, so our own write stays inside the ignore
        // window however late a poll comes.
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        store().setClockForTesting(t);
        const int changes = m_clipboard->changeCount();
        store().copy(store().items().first());
        QVERIFY(m_clipboard->changeCount() > changes);
        QCOMPARE(QString::fromUtf8(Xclip::read("UTF8_STRING")), QStringLiteral("往返 text"));
        store().pollPasteboardNow();
        QCOMPARE(store().items().size(), count);
        store().setClockForTesting(t + 350); // the window is over; the change was consumed
        store().pollPasteboardNow();
        QCOMPARE(store().items().size(), count);

        // An image entry goes back as an image.
        QCOMPARE(offerWithXclip("image/png", pngBytes()), captured);
        store().setClockForTesting(t + 1000);
        store().copy(store().items().first());
        QCOMPARE(QImage::fromData(Xclip::read("image/png")).size(), QSize(6, 4));
        store().pollPasteboardNow();
        QCOMPARE(store().items().size(), count + 1);
    }

    // A large text sent in pieces reaches the history whole.
    void largeText()
    {
        QByteArray log;
        for (int i = 0; log.size() < 6 * 1024 * 1024; ++i)
            log += "2024-05-01 INFO 第" + QByteArray::number(i) + "行\n";
        QCOMPARE(offerWithXclip({}, log), captured);
        QCOMPARE(store().items().first().text(), QString::fromUtf8(log).trimmed());
    }

    // The read of an owner that never answers gives up, and a copy made
    // meanwhile is read and captured after it.
    void copyWhileASilentOwnerIsRead()
    {
        m_clipboard->setReadTimeout(std::chrono::milliseconds(500));
        std::unique_ptr<QProcess> silent = Xclip::own("asleep");
        QVERIFY(silent && silent->waitForBytesWritten());
        // It takes the clipboard, then stops before the store gets to ask it:
        // no event of ours is handled until then.
        const auto owned = [] {
            QProcess reader;
            reader.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
            return reader.waitForFinished(5000) && reader.readAllStandardOutput() == "asleep";
        };
        for (int i = 0; i < 50 && !owned(); ++i)
            QThread::msleep(100);
        QCOMPARE(::kill(silent->processId(), SIGSTOP), 0);
        m_owners.push_back(std::move(silent));
        const int changes = m_clipboard->changeCount();
        QTRY_VERIFY(m_clipboard->changeCount() > changes);
        QCOMPARE(offerWithXclip({}, "awake"), captured);
        QCOMPARE(store().items().size(), 1);
        QCOMPARE(store().items().first().title(), QStringLiteral("awake"));
    }

    // The main thread is busy well past the ignore window after a re-copy: the
    // late poll still knows the content as our own write, and no longer once
    // another program or a text field of ours has copied.
    void ownCopyIsNotCapturedAfterABusyMainThread()
    {
        QCOMPARE(offerWithXclip({}, "忙碌 text"), captured);
        Xclip::end(m_owners);
        QTest::qWait(300);
        const int count = store().items().size();

        int changes = m_clipboard->changeCount();
        store().copy(store().items().first());
        QVERIFY(m_clipboard->changeCount() > changes);
        QCOMPARE(QString::fromUtf8(Xclip::read("UTF8_STRING")), QStringLiteral("忙碌 text"));
        QThread::msleep(600); // the window runs out while nothing polls
        QCoreApplication::processEvents();
        store().pollPasteboardNow();
        QCOMPARE(store().items().size(), count);

        // A copy in one of our own text fields is the user's, though we own the clipboard.
        changes = m_clipboard->changeCount();
        QGuiApplication::clipboard()->setText(QStringLiteral("typed in the window"));
        QTRY_VERIFY(m_clipboard->changeCount() > changes);
        store().pollPasteboardNow();
        QCOMPARE(store().items().size(), count + 1);
        QCOMPARE(store().items().first().title(), QStringLiteral("typed in the window"));

        // Another program copies the very text we wrote: theirs.
        store().copy(store().items().at(1));
        QThread::msleep(600);
        QCOMPARE(offerWithXclip({}, "忙碌 text"), captured);
        QCOMPARE(store().items().first().title(), QStringLiteral("忙碌 text"));
        QCOMPARE(store().items().size(), count + 2);
    }
};

MIRELO_PRIVATE_X_TEST_MAIN(TestCoreXClipboard)
#include "tst_core_xclipboard.moc"
