#include "DownloadManager.h"
#include "FakeDesktopOpener.h"
#include "FolderFiles.h"
#include "QtProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Answers every request for a long video with the first half of its body
// and holds the rest back until release(): yt-dlp stays in the middle of
// its download.
class HalfwayServer : public QObject
{
public:
    static constexpr int bodySize = 4 * 1024 * 1024;

    HalfwayServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets << socket;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->property("answered").toBool() || !socket->peek(65536).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    if (m_gone) {
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                        return;
                    }
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: "
                                  + QByteArray::number(bodySize) + "\r\n\r\n");
                    socket->write(QByteArray(bodySize / 2, 'v'));
                });
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/long.mp4").arg(m_server.serverPort()); }

    void release()
    {
        for (QTcpSocket *socket : std::as_const(m_sockets)) {
            if (socket && socket->property("answered").toBool()) {
                socket->write(QByteArray(bodySize / 2, 'v'));
                socket->disconnectFromHost();
            }
        }
    }

    // Drops the connection halfway; asked again, the video is gone.
    void fail()
    {
        m_gone = true;
        for (QTcpSocket *socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    bool m_gone = false;
};

} // namespace

// Debian's yt-dlp downloading small videos made by ffmpeg, served on
// 127.0.0.1 by Python's HTTP server.
class TestYtDlpDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_site;
    QTemporaryDir m_bin;
    QString m_termIgnoring; // yt-dlp run so that it ignores SIGTERM
    QProcess m_server;
    int m_port = 0;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }

    static DownloadTools debianTools() { return DownloadTools{{"/usr/bin/yt-dlp"}, {"/usr/bin/ffmpeg"}}; }

    // A moving test pattern with sound: a few hundred KB, so yt-dlp reports progress more than once.
    static bool makeVideo(const QString &path, int seconds)
    {
        QProcess ffmpeg;
        ffmpeg.start("/usr/bin/ffmpeg",
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=s=320x240:d=%1:r=15").arg(seconds), "-f", "lavfi", "-i",
                      QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "mpeg4", "-q:v", "2",
                      "-c:a", "aac", "-shortest", path});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 100000;
    }

    static void writePage(const QString &path, const QString &title, const QString &video)
    {
        QFile page(path);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                  "<body><video src=\"%2\" controls></video></body></html>")
                       .arg(title, video)
                       .toUtf8());
    }

    // The path a file: URL names, byte for byte, as a file manager reads it.
    static QByteArray pathOf(const QUrl &url)
    {
        return url.isLocalFile() ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                                 : QByteArray("(not a local file)");
    }

    // By the system's name, which a QString may not hold.
    static QByteArray nativeContents(const QByteArray &path)
    {
        QFile file;
        const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (handle >= 0 && file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return file.readAll();
        if (handle >= 0)
            ::close(handle);
        return "(unreadable)";
    }

    static QByteArray realPath(const QByteArray &path)
    {
        char resolved[PATH_MAX];
        return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray("(no real path)");
    }

    static QStringList sortedEntries(const QString &folder, QDir::Filters filters)
    {
        QStringList names = QDir(folder).entryList(filters | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    static bool waitForEnd(const DownloadManager &manager)
    {
        return !manager.tasks().isEmpty()
            && QTest::qWaitFor([&] { return isFinal(manager.tasks().first().state); }, 90000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo("/usr/bin/yt-dlp").isExecutable(), "yt-dlp is in scripts/packages.txt");
        QVERIFY2(QFileInfo("/usr/bin/ffmpeg").isExecutable(), "ffmpeg is in scripts/packages.txt");
        // Nothing here may leave the machine.
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            qunsetenv(name);
        qputenv("NO_PROXY", "127.0.0.1");

        QVERIFY(makeVideo(m_site.filePath("clip.mp4"), 3));
        QVERIFY(makeVideo(m_site.filePath("one.mp4"), 2));
        QVERIFY(makeVideo(m_site.filePath("two.mp4"), 4));
        // Restricted names reduce both to "_ [_].mp4".
        QVERIFY(QFile::copy(m_site.filePath("one.mp4"), m_site.filePath("视频.mp4")));
        QVERIFY(QFile::copy(m_site.filePath("two.mp4"), m_site.filePath("电影.mp4")));
        writePage(m_site.filePath("one.html"), QStringLiteral("第一个视频"), "one.mp4");
        writePage(m_site.filePath("two.html"), QStringLiteral("第二个视频"), "two.mp4");

        m_termIgnoring = m_bin.filePath("yt-dlp");
        QVERIFY(QFile::copy(QStringLiteral(MIRELO_TEST_DATA_DIR "/downloads/yt-dlp-ignoring-term.sh"), m_termIgnoring));
        QVERIFY(QFile::setPermissions(m_termIgnoring, QFile::ReadOwner | QFile::ExeOwner));

        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", m_site.path()});
        QVERIFY(m_server.waitForStarted());
        static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
        QVERIFY(QTest::qWaitFor([&] {
            const auto match = portLine.match(QString::fromUtf8(m_server.peek(4096)));
            m_port = match.hasMatch() ? match.captured(1).toInt() : 0;
            return m_port != 0;
        }, 15000));
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    // Whatever the folder's name, the file lands in exactly that folder and
    // nothing is left beside it: yt-dlp would expand "~" and "$VAR", strip
    // blanks, read "%(...)s" or break the line at a newline if it were told
    // the name.
    void downloadsIntoTheChosenFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese, nested") << QStringLiteral("我的下载/视频");
        QTest::newRow("variable") << QStringLiteral("$HOME");
        QTest::newRow("tilde") << QStringLiteral("~x");
        QTest::newRow("template") << QStringLiteral("a%(id)s");
        QTest::newRow("blanks around") << QStringLiteral("  trail  ");
        QTest::newRow("newline") << QStringLiteral("new\nline");
    }
    void downloadsIntoTheChosenFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir home;
        const QString folder = home.filePath(name);
        QtProcessRunner runner;
        FakeDesktopOpener opener;
        DownloadManager manager(runner, &opener, debianTools());
        QList<double> running;
        connect(&manager, &DownloadManager::tasksChanged, this, [&] {
            if (manager.tasks().first().state == DownloadTaskState::Running)
                running << manager.tasks().first().progress;
        });
        manager.start(url("clip.mp4"), QUrl::fromLocalFile(folder));
        QVERIFY(waitForEnd(manager));
        const DownloadTask task = manager.tasks().first();
        QCOMPARE(task.message, QStringLiteral("已保存到下载目录"));
        QCOMPARE(task.state, DownloadTaskState::Finished);
        QCOMPARE(task.progress, 1.0);
        QVERIFY(task.outputURL);
        const QFileInfo saved(task.outputURL->toLocalFile());
        QVERIFY2(saved.isFile(), qPrintable(saved.filePath()));
        QCOMPARE(saved.absolutePath(), folder);
        QCOMPARE(saved.size(), QFileInfo(m_site.filePath("clip.mp4")).size());
        QTRY_COMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{saved.fileName()});
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name.section('/', 0, 0)});
        manager.open(task);
        QCOMPARE(opener.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(saved.filePath())});
        // Progress was reported while running and never went back.
        QVERIFY2(std::any_of(running.begin(), running.end(), [](double p) { return p > 0; }), "no progress seen");
        for (qsizetype i = 1; i < running.size(); ++i)
            QVERIFY(running[i] >= running[i - 1]);
    }

    void missingFileFailsWithTheErrorLine()
    {
        QTemporaryDir home;
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, debianTools());
        manager.start(url("missing.mp4"), QUrl::fromLocalFile(home.path()));
        QVERIFY(waitForEnd(manager));
        const DownloadTask task = manager.tasks().first();
        QCOMPARE(task.state, DownloadTaskState::Failed);
        QVERIFY2(task.message.startsWith(QStringLiteral("ERROR:")) && task.message.contains("404"),
                 qPrintable(task.message));
        QVERIFY(!task.outputURL);
    }

    // A server that accepts and never answers keeps yt-dlp waiting.
    void cancelWhileWaiting()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir home;
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, debianTools());
        manager.start(QStringLiteral("http://127.0.0.1:%1/slow.mp4").arg(silent.serverPort()),
                      QUrl::fromLocalFile(home.path()));
        QVERIFY(silent.waitForNewConnection(30000));
        manager.cancel(manager.tasks().first());
        QCOMPARE(manager.tasks().first().message, QStringLiteral("已取消"));
        // Once the exit is handled the record can be removed, still cancelled until then.
        QTRY_VERIFY_WITH_TIMEOUT(runner.children().isEmpty(), 20000);
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Cancelled);
        QCOMPARE(manager.tasks().first().message, QStringLiteral("已取消"));
        manager.remove(manager.tasks().first());
        QVERIFY(manager.tasks().isEmpty());
    }

    // Stopped halfway, a download leaves nothing of its own in the folder;
    // a folder removed under it ends in yt-dlp's error line.
    void stoppedHalfway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("quit") << "quit";
        QTest::newRow("folder removed") << "remove";
    }
    void stoppedHalfway()
    {
        QFETCH(QString, how);
        HalfwayServer server;
        QVERIFY(server.listen());
        QTemporaryDir home;
        const QString folder = home.filePath("视频");
        QVERIFY(QDir().mkpath(folder));
        QFile earlier(folder + "/earlier.mp4.part");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        auto runner = std::make_unique<QtProcessRunner>();
        DownloadManager manager(*runner, nullptr, debianTools());
        manager.start(server.url(), QUrl::fromLocalFile(folder));
        const QString scratch = folder + "/" + DownloadManager::scratchName(manager.tasks().first().id);
        QVERIFY2(QTest::qWaitFor([&] {
            const QFileInfoList files = QDir(scratch).entryInfoList(QDir::Files);
            return !files.isEmpty() && files.first().size() > 0;
        }, 60000), qPrintable(manager.tasks().first().message));

        if (how == "remove") {
            QVERIFY(QDir(folder).removeRecursively());
            server.release();
            QVERIFY(waitForEnd(manager));
            QCOMPARE(manager.tasks().first().state, DownloadTaskState::Failed);
            QVERIFY2(manager.tasks().first().message.startsWith("ERROR:"), qPrintable(manager.tasks().first().message));
            return;
        }
        if (how == "cancel") {
            manager.cancel(manager.tasks().first());
            QTRY_VERIFY_WITH_TIMEOUT(runner->children().isEmpty(), 20000);
            QCOMPARE(manager.tasks().first().state, DownloadTaskState::Cancelled);
        } else {
            runner.reset();
        }
        QTRY_COMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"earlier.mp4.part"});
    }

    // A download deletes, replaces and presents as its result only what it
    // wrote itself. Files the user had stay byte for byte; each row points at
    // the file its own run wrote; a link that took the place of a run's
    // hidden work folder is never followed; a cancelled run saves nothing,
    // even when the downloader ignores the request to stop.
    void ownsOnlyWhatItWrote_data()
    {
        QTest::addColumn<QStringList>("links"); // one after the other; "HALFWAY": a video held back halfway
        QTest::addColumn<QStringList>("mine"); // already in the folder
        QTest::addColumn<QString>("ending"); // of the held video: finish, fail, cancel or quit
        QTest::addColumn<bool>("linkedWorkFolder"); // the run's hidden folder turned into a link meanwhile
        QTest::addColumn<bool>("ignoresTerm");
        // The download folder meanwhile: "renamed", "renamed to Latin-1" (a
        // name that is not UTF-8), or "relinked" (chosen by a link, which then
        // points at another folder); the file lands in the folder the run was
        // started in, wherever that is now.
        QTest::addColumn<QString>("folderMoved");
        QTest::addColumn<QStringList>("saved"); // each link's file in the folder; empty: none

        const QStringList held{"HALFWAY"};
        for (const QString ending : {"cancel", "fail", "finish", "quit"}) {
            QTest::addRow("work folder became a link, %s", qPrintable(ending))
                << held << QStringList() << ending << true << false << ""
                << QStringList{ending == "finish" ? "long [long].mp4" : ""};
        }
        QTest::newRow("two Chinese names, one restricted name")
            << QStringList{"视频.mp4", "电影.mp4"} << QStringList() << "" << false << false << ""
            << QStringList{"_ [_].mp4", "_ [_] (2).mp4"};
        QTest::newRow("the name is the user's file") << QStringList{"视频.mp4"} << QStringList{"_ [_].mp4"} << ""
                                                      << false << false << "" << QStringList{"_ [_] (2).mp4"};
        QTest::newRow("cancel, downloader ignores SIGTERM")
            << held << QStringList() << "cancel" << false << true << "" << QStringList{""};
        for (const QString moved : {"renamed", "renamed to Latin-1", "relinked"}) {
            QTest::addRow("download folder %s", qPrintable(moved))
                << held << QStringList{"mine.mp4"} << "finish" << false << false << moved
                << QStringList{"long [long].mp4"};
        }
    }
    void ownsOnlyWhatItWrote()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, mine);
        QFETCH(QString, ending);
        QFETCH(bool, linkedWorkFolder);
        QFETCH(bool, ignoresTerm);
        QFETCH(QString, folderMoved);
        QFETCH(QStringList, saved);
        QTemporaryDir home;
        const QString folder = home.filePath("下载");
        QString landed = folder; // where the files are at the end
        if (folderMoved == "relinked") {
            landed = home.filePath("真实下载");
            QVERIFY(QDir().mkpath(landed) && QFile::link(landed, folder));
        } else if (folderMoved.startsWith("renamed")) {
            landed = home.filePath("改名"); // renamed back there from Latin-1 for the last checks
        }
        const QByteArray latin1 = QFile::encodeName(home.path()) + "/dl-\xe9t\xe9";
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : std::as_const(mine))
            QVERIFY(FolderFiles::write(folder + "/" + name, "mine: " + name.toUtf8()));
        const QString other = home.filePath("其他");
        QVERIFY(FolderFiles::write(other + "/a.txt", "a") && FolderFiles::write(other + "/子/b.txt", "b"));
        const QMap<QString, QByteArray> otherBefore = FolderFiles::snapshot(other);

        HalfwayServer server;
        QVERIFY(server.listen());
        auto runner = std::make_unique<QtProcessRunner>();
        FakeDesktopOpener opener;
        DownloadManager manager(*runner, &opener,
                                ignoresTerm ? DownloadTools{{m_termIgnoring}, {"/usr/bin/ffmpeg"}} : debianTools());
        QList<QByteArray> sources;
        for (const QString &link : std::as_const(links)) {
            const bool isHeld = link == "HALFWAY";
            manager.start(isHeld ? server.url() : url(link), QUrl::fromLocalFile(folder));
            sources << (isHeld ? QByteArray(HalfwayServer::bodySize, 'v')
                               : FolderFiles::contents(m_site.filePath(link)));
            if (!isHeld) {
                QVERIFY(waitForEnd(manager));
                continue;
            }
            const QString work = folder + "/" + DownloadManager::scratchName(manager.tasks().first().id);
            QVERIFY2(QTest::qWaitFor([&] {
                const QFileInfoList files = QDir(work).entryInfoList(QDir::Files);
                return !files.isEmpty() && files.first().size() > 0;
            }, 60000), qPrintable(manager.tasks().first().message));
            if (linkedWorkFolder) {
                QVERIFY(QDir().rename(work, home.filePath("moved")));
                QVERIFY(QFile::link(other, work));
            }
            if (folderMoved == "renamed")
                QVERIFY(QDir().rename(folder, landed));
            if (folderMoved == "renamed to Latin-1")
                QVERIFY(::rename(QFile::encodeName(folder).constData(), latin1.constData()) == 0);
            if (folderMoved == "relinked")
                QVERIFY(QFile::remove(folder) && QFile::link(other, folder));
            if (ending == "cancel") {
                manager.cancel(manager.tasks().first());
                QCOMPARE(manager.tasks().first().message, QStringLiteral("已取消"));
                // Given time to stop, then the rest of the video arrives.
                (void)QTest::qWaitFor([&] { return runner->children().isEmpty(); }, 10000);
                server.release();
                QTRY_VERIFY_WITH_TIMEOUT(runner->children().isEmpty(), 60000);
                QCOMPARE(manager.tasks().first().state, DownloadTaskState::Cancelled);
            } else if (ending == "fail") {
                server.fail();
                QVERIFY(waitForEnd(manager));
                QCOMPARE(manager.tasks().first().state, DownloadTaskState::Failed);
            } else if (ending == "finish") {
                server.release();
                QVERIFY(waitForEnd(manager));
            } else {
                runner.reset();
            }
        }

        QThreadPool::globalInstance()->waitForDone(); // work folders are removed in the background
        // The folder's own path while it still leads there, else where the
        // folder is now; as the system names it, which a QString may not hold.
        QByteArray reported = QFile::encodeName(folderMoved.isEmpty() ? folder : QFileInfo(landed).canonicalFilePath());
        if (folderMoved == "renamed to Latin-1")
            reported = QFile::encodeName(QFileInfo(home.path()).canonicalFilePath()) + "/dl-\xe9t\xe9";
        if (runner) {
            for (qsizetype i = 0; i < links.size(); ++i) {
                const DownloadTask task = manager.tasks()[links.size() - 1 - i]; // newest first
                QCOMPARE(task.outputURL.has_value(), !saved[i].isEmpty());
                if (saved[i].isEmpty())
                    continue;
                QCOMPARE(task.message, QStringLiteral("已保存到下载目录"));
                // The reported file, and the one shown in the file manager, open as the one saved.
                const QByteArray file = reported + "/" + QFile::encodeName(saved[i]);
                QCOMPARE(pathOf(*task.outputURL), file);
                QVERIFY2(nativeContents(file) == sources[i], qPrintable(saved[i]));
                opener.revealedFiles.clear();
                manager.open(task);
                QCOMPARE(opener.revealedFiles.size(), 1);
                QCOMPARE(pathOf(opener.revealedFiles.first()), realPath(file));
            }
        }
        if (folderMoved == "renamed to Latin-1")
            QVERIFY(::rename(latin1.constData(), QFile::encodeName(landed).constData()) == 0);
        for (const QString &name : std::as_const(mine))
            QCOMPARE(FolderFiles::contents(landed + "/" + name), "mine: " + name.toUtf8());
        QCOMPARE(FolderFiles::snapshot(other), otherBefore);
        QStringList expected = mine + saved;
        expected.removeAll(QString());
        expected.sort();
        QTRY_COMPARE(sortedEntries(landed, QDir::AllEntries), expected);
        // The hidden work folders are gone; a link in the place of one is not the download's to remove.
        if (linkedWorkFolder)
            expected << DownloadManager::scratchName(manager.tasks().first().id);
        expected.sort();
        QTRY_COMPARE(sortedEntries(landed, QDir::AllEntries | QDir::Hidden | QDir::System), expected);
    }

    // A download's start removes the hidden work folders that runs of an
    // application that died left in its folder, without following a link in
    // them; not a link or a file of such a name, not a folder whose name is
    // not exactly one of them, not the folder of a run still going.
    void abandonedWorkFoldersGo_data()
    {
        QTest::addColumn<QStringList>("entries"); // "folder:", "file:" or "link:" (to the user's folder) and a name
        QTest::addColumn<QStringList>("gone"); // of their names
        QTest::addColumn<bool>("runBeside"); // a download held halfway runs in the folder meanwhile
        const auto work = [] { return DownloadManager::scratchName(QUuid::createUuid()); };
        const QString stale = work();
        QTest::newRow("abandoned folder beside a link of the same pattern")
            << QStringList{"folder:" + stale, "link:" + work()} << QStringList{stale} << false;
        QTest::newRow("file of the pattern") << QStringList{"file:" + work()} << QStringList() << false;
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::newRow("names off the pattern")
            << QStringList{"folder:.mirelo-" + id.toUpper(), "folder:.mirelo-{" + id + "}", "folder:mirelo-" + id,
                           "folder:.mirelo-" + id + ".old", "folder:.mirelo-" + id.left(30), "folder:.mirelo-"}
            << QStringList() << false;
        const QString beside = work();
        QTest::newRow("a live run's folder beside an abandoned one")
            << QStringList{"folder:" + beside} << QStringList{beside} << true;
    }
    void abandonedWorkFoldersGo()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, gone);
        QFETCH(bool, runBeside);
        QTemporaryDir home;
        const QString folder = home.filePath("下载");
        const QString other = home.filePath("其他");
        QVERIFY(FolderFiles::write(other + "/a.txt", "a") && FolderFiles::write(other + "/子/b.txt", "b"));
        const QMap<QString, QByteArray> otherBefore = FolderFiles::snapshot(other);
        QStringList names;
        for (const QString &entry : std::as_const(entries)) {
            const QString kind = entry.section(':', 0, 0);
            const QString name = entry.section(':', 1);
            const QString path = folder + "/" + name;
            names << name;
            if (kind == "folder") {
                QVERIFY(FolderFiles::write(path + "/v [1].mp4.part", "partial")
                        && FolderFiles::write(path + "/子/frag", "f"));
                QVERIFY(QFile::link(other, path + "/link"));
            } else if (kind == "file") {
                QVERIFY(FolderFiles::write(path, "mine"));
            } else {
                QVERIFY(QDir().mkpath(folder) && QFile::link(other, path));
            }
        }

        HalfwayServer server;
        QVERIFY(server.listen());
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, debianTools());
        QString live;
        if (runBeside) {
            manager.start(server.url(), QUrl::fromLocalFile(folder));
            live = DownloadManager::scratchName(manager.tasks().first().id);
            QVERIFY2(QTest::qWaitFor([&] {
                const QFileInfoList files = QDir(folder + "/" + live).entryInfoList(QDir::Files);
                return !files.isEmpty() && files.first().size() > 0;
            }, 60000), qPrintable(manager.tasks().first().message));
        }
        manager.start(url("clip.mp4"), QUrl::fromLocalFile(folder));
        QVERIFY(waitForEnd(manager));
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Finished);
        QThreadPool::globalInstance()->waitForDone(); // the sweep runs in the background
        for (const QString &name : std::as_const(names)) {
            const QFileInfo entry(folder + "/" + name);
            QVERIFY2((entry.exists() || entry.isSymLink()) != gone.contains(name), qPrintable(name));
        }
        QCOMPARE(FolderFiles::snapshot(other), otherBefore);
        if (runBeside) {
            QVERIFY(QFileInfo(folder + "/" + live).isDir());
            server.release();
            QVERIFY(QTest::qWaitFor([&] { return isFinal(manager.tasks()[1].state); }, 90000));
            QCOMPARE(manager.tasks()[1].state, DownloadTaskState::Finished);
            QCOMPARE(FolderFiles::contents(folder + "/long [long].mp4"), QByteArray(HalfwayServer::bodySize, 'v'));
        }
    }

    // Restricted names turn both Chinese titles into "_": the id keeps them apart.
    void twoChineseTitlesLandAsTwoFiles()
    {
        QTemporaryDir home;
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, debianTools());
        manager.start(url("one.html"), QUrl::fromLocalFile(home.path()));
        QVERIFY(waitForEnd(manager));
        manager.start(url("two.html"), QUrl::fromLocalFile(home.path()));
        QVERIFY(waitForEnd(manager));
        QCOMPARE(manager.tasks()[0].message, QStringLiteral("已保存到下载目录"));
        QCOMPARE(manager.tasks()[1].message, QStringLiteral("已保存到下载目录"));
        const QString first = manager.tasks()[1].outputURL->toLocalFile();
        const QString second = manager.tasks()[0].outputURL->toLocalFile();
        QVERIFY2(first != second, qPrintable(first));
        QCOMPARE(QFileInfo(first).size(), QFileInfo(m_site.filePath("one.mp4")).size());
        QCOMPARE(QFileInfo(second).size(), QFileInfo(m_site.filePath("two.mp4")).size());
        QCOMPARE(QDir(home.path()).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestYtDlpDownload)
#include "tst_ytdlp_download.moc"
