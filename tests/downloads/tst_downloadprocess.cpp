#include "DesktopHome.h"
#include "DownloadManager.h"
#include "DownloadSettings.h"
#include "FakeDesktopOpener.h"
#include "FileUrl.h"
#include "FolderFiles.h"
#include "QtProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

// The manager with real child processes: a script stands in for yt-dlp and
// prints what each row asks for.
class TestDownloadProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    QString m_script;

    // Running or stopped; not yet reaped is as good as gone.
    static bool isAlive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z' && line[end + 2] != 'X';
    }

    // The processes that a kill by this name would reach: pkill -x and
    // killall compare the name the system keeps (its first 15 bytes),
    // pkill -f the command line, pidof the executable.
    static QList<qint64> processesNamed(const QString &name, const QString &executable)
    {
        QList<qint64> found;
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool isNumber = false;
            const qint64 pid = entry.toLongLong(&isNumber);
            if (!isNumber || pid == QCoreApplication::applicationPid())
                continue;
            QFile comm("/proc/" + entry + "/comm");
            QFile cmdline("/proc/" + entry + "/cmdline");
            const bool named = (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8().left(15))
                || (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(name.toUtf8()))
                || QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == executable;
            if (named)
                found << pid;
        }
        return found;
    }

    // The helper under a name of this run's own, so that only its processes
    // carry it: in a folder of its own with the reaper beside it, as in a
    // build folder (`reaper` empty: none), or installed with the application.
    static QString applicationCopy(const QString &folder, const QString &name, const QString &reaper = DOWNLOAD_REAPER)
    {
        const QString application = folder + "/" + name;
        if (!QDir().mkpath(folder) || !QFile::copy(PROCESS_PARENT_HELPER, application)
            || !QFile::setPermissions(application, QFile::ReadOwner | QFile::ExeOwner))
            return {};
        if (!reaper.isEmpty() && !QFile::copy(reaper, folder + "/download-reaper"))
            return {};
        return application;
    }

    // `cmake --install` of this build into `prefix`; its output when it fails.
    static QString install(const QString &prefix)
    {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(CMAKE_COMMAND, {"--install", MIRELO_BUILD_DIR, "--prefix", prefix});
        if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0)
            return "cmake --install failed: " + QString::fromLocal8Bit(cmake.readAll());
        return {};
    }

    // The build folder's reaper out of the way while it lives.
    struct ReaperAway
    {
        ReaperAway() { moved = QFile::rename(DOWNLOAD_REAPER, DOWNLOAD_REAPER ".away"); }
        ~ReaperAway()
        {
            if (moved)
                QFile::rename(DOWNLOAD_REAPER ".away", DOWNLOAD_REAPER);
        }
        bool moved = false;
    };

    bool waitForEnd(const DownloadManager &manager)
    {
        return !manager.tasks().isEmpty()
            && QTest::qWaitFor([&] { return isFinal(manager.tasks().first().state); }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_script = m_bin.filePath("yt-dlp");
        QVERIFY(QFile::copy(QStringLiteral(MIRELO_TEST_DATA_DIR "/downloads/fake-yt-dlp.sh"), m_script));
        QVERIFY(QFile::setPermissions(m_script, QFile::ReadOwner | QFile::ExeOwner));
    }

    void output_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("file"); // in the folder; empty: none
        QTest::addColumn<double>("progress");
        QTest::newRow("percent lines and a path line") << "percent" << int(DownloadTaskState::Finished)
                                                       << "已保存到下载目录" << "a [1].mp4" << 1.0;
        QTest::newRow("Destination line") << "destination" << int(DownloadTaskState::Finished) << "已保存到下载目录"
                                          << "视频 [2].mp4" << 1.0;
        QTest::newRow("character split across writes") << "split" << int(DownloadTaskState::Finished)
                                                       << "已保存到下载目录" << "视 [3].mp4" << 1.0;
        QTest::newRow("no output") << "silent" << int(DownloadTaskState::Finished) << "下载完成" << "" << 1.0;
        QTest::newRow("crash") << "crash" << int(DownloadTaskState::Failed) << "下载失败：[download]  5.0% of 1.00MiB"
                               << "" << 0.05;
        QTest::newRow("non-zero exit, error on stderr")
            << "fail" << int(DownloadTaskState::Failed) << "ERROR: Unsupported URL: https://example.com/v?a=1&b=2" << ""
            << 0.0;
        QTest::newRow("non-zero exit, warning last") << "warn" << int(DownloadTaskState::Failed)
                                                     << "下载失败：WARNING: last words" << "" << 0.0;
    }
    void output()
    {
        QFETCH(QString, scenario);
        QFETCH(int, state);
        QFETCH(QString, message);
        QFETCH(QString, file);
        QFETCH(double, progress);
        qputenv("MIRELO_FAKE_SCENARIO", scenario.toUtf8());
        QTemporaryDir dir;
        const QString folder = dir.filePath("视频下载");
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{m_script}, {}});
        QList<double> seen;
        connect(&manager, &DownloadManager::tasksChanged, this, [&] { seen << manager.tasks().first().progress; });
        manager.start("https://example.com/v?a=1&b=2", QUrl::fromLocalFile(folder));
        QVERIFY(waitForEnd(manager));
        const DownloadTask task = manager.tasks().first();
        QCOMPARE(int(task.state), state);
        QCOMPARE(task.message, message);
        QCOMPARE(task.outputURL.has_value(), !file.isEmpty());
        if (!file.isEmpty())
            QCOMPARE(task.outputURL->toLocalFile(), folder + "/" + file);
        QVERIFY(qFuzzyCompare(1 + task.progress, 1 + progress));
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] >= seen[i - 1]);
        // The run's scratch folder is gone with it.
        QTRY_COMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     file.isEmpty() ? QStringList{} : QStringList{file});
    }

    // A Downloads folder named in another encoding than UTF-8 (or in such a
    // home folder) is where the file lands, is reported and is shown; no
    // other folder is made.
    void savedInTheFolderTheDesktopNames_data()
    {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("line"); // of user-dirs.dirs; empty: none
        QTest::addColumn<QByteArray>("folder"); // in the home folder
        QTest::newRow("Downloads folder in Latin-1")
            << QByteArray("me") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Downloads-\xe9t\xe9\"")
            << QByteArray("Downloads-\xe9t\xe9");
        QTest::newRow("home folder in Latin-1") << QByteArray("h\xe9t\xe9") << QByteArray() << QByteArray("Downloads");
    }
    void savedInTheFolderTheDesktopNames()
    {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, folder);
        DesktopHome desktop(home, line);
        QVERIFY(desktop.isReady());
        qputenv("MIRELO_FAKE_SCENARIO", "percent");
        QtProcessRunner runner;
        FakeDesktopOpener opener;
        DownloadManager manager(runner, &opener, DownloadTools{{m_script}, {}});
        manager.start("https://example.com/v", DownloadSettings::defaultDirectoryURL());
        QVERIFY(waitForEnd(manager));
        const DownloadTask task = manager.tasks().first();
        QCOMPARE(task.message, QStringLiteral("已保存到下载目录"));
        const QByteArray saved = desktop.path() + "/" + folder + "/a [1].mp4";
        QVERIFY(task.outputURL);
        QCOMPARE(FileUrl::nativePath(*task.outputURL), saved);
        struct stat file;
        QVERIFY(::stat(saved.constData(), &file) == 0 && S_ISREG(file.st_mode));
        manager.open(task);
        QCOMPARE(opener.revealedFiles.size(), 1);
        QCOMPARE(FileUrl::nativePath(opener.revealedFiles.first()), saved);
        QTRY_VERIFY(runner.children().isEmpty());
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(desktop.entries(), QList<QByteArray>{folder});
        QCOMPARE(DesktopHome::entriesOf(desktop.path() + "/" + folder), QList<QByteArray>{"a [1].mp4"});
        QCOMPARE(desktop.besideIt(), QList<QByteArray>{home});
    }

    // Each argument arrives as one, with nothing a shell would expand.
    void argumentsReachTheProgramUnchanged()
    {
        qputenv("MIRELO_FAKE_SCENARIO", "arguments");
        QTemporaryDir dir;
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{m_script}, {}});
        const QString link = QStringLiteral("https://example.com/$(touch%20x)?a='b';c=&e=*!");
        manager.start(link, QUrl::fromLocalFile(dir.path()));
        QVERIFY(waitForEnd(manager));
        QFile written(dir.filePath("arguments.txt"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList got = QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(got, DownloadManager::arguments(std::nullopt, DownloadBrowser::None, link));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"arguments.txt"});
    }

    void cancelStopsTheProgram()
    {
        QTemporaryDir dir;
        const QString sleeper = dir.filePath("sleeper");
        QFile script(sleeper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '[download] 10%%\\n'\nexec sleep 30\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{sleeper}, {}});
        manager.start("https://example.com/v", QUrl::fromLocalFile(dir.path()));
        QTRY_COMPARE(manager.tasks().first().progress, 0.1);
        manager.cancel(manager.tasks().first());
        QCOMPARE(manager.tasks().first().message, QStringLiteral("已取消"));
        // The exit arrives and is handled: the record can then go.
        QTRY_VERIFY_WITH_TIMEOUT((manager.remove(manager.tasks().first()), manager.tasks().isEmpty()), 10000);
    }

    // The reason in Chinese, and nothing left behind in the folder.
    void launchFailure_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a program") << QByteArray("\x7f" "ELF garbage")
                                       << QStringLiteral("无法启动“yt-dlp”：不是可执行的程序格式");
        QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/sh\n")
                                             << QStringLiteral("无法启动“yt-dlp”：文件或文件夹不存在");
    }
    void launchFailure()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir bin;
        QTemporaryDir dir;
        const QString notRunnable = bin.filePath("yt-dlp");
        QFile file(notRunnable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{notRunnable}, {}});
        manager.start("https://example.com/v", QUrl::fromLocalFile(dir.path()));
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Failed);
        QCOMPARE(manager.tasks().first().message, message);
        QCOMPARE(manager.errorMessage(), QString());
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A stopped run takes with it every process it started and every
    // unfinished file it made (streams awaiting their merge, the merge's
    // output, partial and fragment files), and nothing else: neither files
    // that were in the folder before nor those of another download still
    // running there. Quitting the application stops every run so.
    void stoppedRunLeavesNothingOfItsOwn_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("cancel") << false;
        QTest::newRow("quit") << true;
    }
    void stoppedRunLeavesNothingOfItsOwn()
    {
        QFETCH(bool, quit);
        qputenv("MIRELO_FAKE_SCENARIO", "unfinished");
        QTemporaryDir dir;
        const QString folder = dir.filePath("下载");
        QVERIFY(QDir().mkpath(folder));
        QStringList entries{".hidden", "keep.mp4", "old [1].f137.mp4", "old [1].mp4.part", "old [1].mp4.ytdl"};
        for (const QString &name : std::as_const(entries)) {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto runner = std::make_unique<QtProcessRunner>();
        DownloadManager manager(*runner, nullptr, DownloadTools{{m_script}, {}});
        const auto startOne = [&](const QString &pidFile) {
            qputenv("MIRELO_FAKE_PID_FILE", QFile::encodeName(pidFile));
            manager.start("https://example.com/v", QUrl::fromLocalFile(folder));
            const bool halfway = QTest::qWaitFor([&] { return manager.tasks().first().progress == 0.5; }, 20000);
            QFile file(pidFile);
            return halfway && file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        };
        const qint64 otherHelper = startOne(dir.filePath("other.pid"));
        const QString otherScratch = DownloadManager::scratchName(manager.tasks().first().id);
        const qint64 helper = startOne(dir.filePath("task.pid"));
        const DownloadTask task = manager.tasks().first();
        QVERIFY(isAlive(helper) && isAlive(otherHelper));
        const QString scratch = folder + "/" + DownloadManager::scratchName(task.id);
        QCOMPARE(QDir(scratch).entryList(QDir::Files).size(), 6);

        if (quit) {
            runner.reset();
            QTRY_VERIFY(!isAlive(otherHelper));
        } else {
            manager.cancel(task);
            QTRY_COMPARE_WITH_TIMEOUT(runner->children().size(), 1, 10000); // its exit is handled
            QCOMPARE(manager.tasks().first().state, DownloadTaskState::Cancelled);
            QVERIFY(isAlive(otherHelper));
            QCOMPARE(QDir(folder + "/" + otherScratch).entryList(QDir::Files).size(), 6);
            entries << otherScratch;
        }
        QTRY_VERIFY(!isAlive(helper));
        const auto left = [&] {
            QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            names.sort();
            return names;
        };
        entries.sort();
        QTRY_COMPARE(left(), entries);
    }

    // A program and what it started end when the application is killed
    // (they run in a session of their own, where no group kill from a dead
    // application reaches them), by its id or by its name: every process
    // that carries the application's name, in its name (pkill, killall), its
    // command line (pkill -f) or its executable (pidof), is killed at once.
    // The work folder they leave goes when the next download starts there.
    void childEndsWithItsParentKilled_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("installed");
        QTest::newRow("by its id") << false << false;
        QTest::newRow("by its name") << true << false;
        // With nothing left at the build folder's reaper path.
        QTest::newRow("by its name, installed") << true << true;
    }
    void childEndsWithItsParentKilled()
    {
        QFETCH(bool, byName);
        QFETCH(bool, installed);
        QTemporaryDir dir;
        const QString folder = dir.filePath("下载");
        QVERIFY(QDir().mkpath(folder));
        const QString scratch = folder + "/" + DownloadManager::scratchName(QUuid::createUuid());
        const QString pids = dir.filePath("pids");
        QTemporaryDir bin;
        const QString name = "app" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        std::optional<ReaperAway> away;
        QString application;
        if (installed) {
            const QString failure = install(bin.path());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // The usual layout, with the entry in the desktop's menu.
            for (const char *file : {"bin/mirelo", "libexec/mirelo/download-reaper"})
                QVERIFY2(QFileInfo(bin.filePath(file)).isExecutable(), file);
            for (const char *file : {"share/applications/mirelo.desktop", "share/icons/hicolor/scalable/apps/mirelo.svg"})
                QVERIFY2(QFileInfo(bin.filePath(file)).size() > 0, file);
            away.emplace();
            QVERIFY(away->moved);
            application = applicationCopy(bin.filePath("bin"), name, QString());
        } else {
            application = applicationCopy(bin.path(), name);
        }
        QVERIFY(!application.isEmpty());
        QProcess parent;
        parent.start(application,
                     {scratch, "/bin/sh", "-c", "sleep 600 & : > v.mp4.part; echo $$ $! > \"$0\"; wait", pids});
        QVERIFY(parent.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(pids).size() > 0; }, 20000));
        QFile file(pids);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> numbers = file.readAll().simplified().split(' ');
        QCOMPARE(numbers.size(), 2);
        const qint64 program = numbers[0].toLongLong();
        const qint64 started = numbers[1].toLongLong();
        QVERIFY(isAlive(program) && isAlive(started));
        QVERIFY(QFileInfo(scratch + "/v.mp4.part").exists());

        if (byName) {
            const QList<qint64> named = processesNamed(name, application);
            QVERIFY(named.contains(parent.processId()));
            for (const qint64 pid : named)
                ::kill(pid_t(pid), SIGKILL);
        } else {
            ::kill(pid_t(parent.processId()), SIGKILL);
        }
        QVERIFY(parent.waitForFinished());
        const bool ended = QTest::qWaitFor([&] { return !isAlive(program) && !isAlive(started); }, 20000);
        for (const qint64 pid : {program, started}) {
            if (isAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        QVERIFY2(ended, "the program or what it started outlived the application");
        away.reset();

        qputenv("MIRELO_FAKE_SCENARIO", "silent");
        QtProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{m_script}, {}});
        manager.start("https://example.com/v", QUrl::fromLocalFile(folder));
        QVERIFY(waitForEnd(manager));
        QTRY_VERIFY(runner.children().isEmpty());
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Without its reaper a program does not start, and the start says why:
    // nothing would end what it starts when the application is killed by
    // its name. Nothing is left of its work folder.
    void noStartWithoutTheReaper_data()
    {
        QTest::addColumn<QByteArray>("reaper"); // beside the application; empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("message");
        QFile built(DOWNLOAD_REAPER);
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray program = built.readAll();
        QTest::newRow("missing") << QByteArray() << false
                                 << QStringLiteral("无法启动“download-reaper”：文件或文件夹不存在");
        QTest::newRow("not executable") << program << false << QStringLiteral("无法启动“download-reaper”：没有权限");
        QTest::newRow("not a program") << QByteArray("\x7f" "ELF garbage") << true
                                       << QStringLiteral("无法启动“download-reaper”：不是可执行的程序格式");
    }
    void noStartWithoutTheReaper()
    {
        QFETCH(QByteArray, reaper);
        QFETCH(bool, executable);
        QFETCH(QString, message);
        QTemporaryDir bin;
        const QString application = applicationCopy(bin.path(), "app", QString());
        QVERIFY(!application.isEmpty());
        if (!reaper.isEmpty()) {
            QFile file(bin.filePath("download-reaper"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(reaper) == reaper.size());
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | (executable ? QFile::ExeOwner : QFile::Permissions())));
        }
        QTemporaryDir dir;
        const QString ran = dir.filePath("ran");
        QProcess parent;
        parent.start(application, {dir.filePath(DownloadManager::scratchName(QUuid::createUuid())), "/bin/sh", "-c",
                                   ": > \"$0\"", ran});
        QVERIFY(parent.waitForFinished(20000));
        QCOMPARE(parent.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(parent.readAllStandardError()).trimmed(), message);
        QVERIFY(!QFileInfo::exists(ran));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Removal never crosses a mount point: neither the sweep of dead runs'
    // folders nor a run's cleanup of its own folder deletes a file of a
    // folder mounted inside them, and a folder of the pattern's name that is
    // a mount is no dead run's. Bind mounts, which share their source's
    // device, in a private mount namespace of the helper's.
    void removalNeverCrossesAMountPoint()
    {
        QTemporaryDir dir;
        QProcess probe;
        probe.start("unshare", {"-m", "--propagation", "private", "mount", "--bind", dir.path(), dir.path()});
        if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("no private mount namespace with bind mounts here (unshare -m needs CAP_SYS_ADMIN)");
        const QString folder = dir.filePath("下载");
        const QString dead = folder + "/" + DownloadManager::scratchName(QUuid::createUuid());
        const QString mountedAsWorkFolder = folder + "/" + DownloadManager::scratchName(QUuid::createUuid());
        const QString own = folder + "/" + DownloadManager::scratchName(QUuid::createUuid());
        QStringList mine;
        for (const char *name : {"mine-in-dead", "mine-as-work-folder", "mine-in-own"}) {
            mine << dir.filePath(name);
            QVERIFY(FolderFiles::write(mine.last() + "/a.txt", "a")
                    && FolderFiles::write(mine.last() + "/子/b.txt", "b"));
        }
        QVERIFY(FolderFiles::write(dead + "/v.mp4.part", "partial") && QDir().mkpath(dead + "/挂载"));
        QVERIFY(QDir().mkpath(mountedAsWorkFolder));
        QList<QMap<QString, QByteArray>> before;
        for (const QString &path : std::as_const(mine))
            before << FolderFiles::snapshot(path);

        // The program mounts the third folder inside its own work folder and fails.
        QProcess namespaced;
        namespaced.setProcessChannelMode(QProcess::ForwardedChannels);
        namespaced.start("unshare",
                         {"-m", "--propagation", "private", "/bin/sh", "-c",
                          "mount --bind \"$1\" \"$2\" && mount --bind \"$3\" \"$4\" && shift 4 && exec \"$@\"",
                          "sh", mine[0], dead + "/挂载", mine[1], mountedAsWorkFolder, PROCESS_PARENT_HELPER,
                          "--sweep", DownloadManager::scratchNames().pattern(), own, "/bin/sh", "-c",
                          "mkdir 挂载 && mount --bind \"$0\" 挂载 && : > v.mp4.part && exit 3", mine[2]});
        QVERIFY(namespaced.waitForFinished(60000));
        QCOMPARE(namespaced.exitCode(), 3); // the helper saw the program's own end

        QStringList changed;
        for (qsizetype i = 0; i < mine.size(); ++i) {
            if (FolderFiles::snapshot(mine[i]) != before[i])
                changed << QFileInfo(mine[i]).fileName();
        }
        QCOMPARE(changed, QStringList());
        // The rest went: the dead run's partial file, and the run's own.
        QVERIFY(!QFileInfo::exists(dead + "/v.mp4.part"));
        QVERIFY(!QFileInfo::exists(own + "/v.mp4.part"));
        QVERIFY(QFileInfo(mountedAsWorkFolder).isDir());
    }

    // The runner, not the manager, owns the program: it keeps running and
    // writing after the manager (and its page) is gone.
    void downloadOutlivesItsManager()
    {
        QTemporaryDir dir;
        const QString slow = dir.filePath("slow");
        QFile script(slow);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 0.5\necho done > late.mp4\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        QtProcessRunner runner;
        auto manager = std::make_unique<DownloadManager>(runner, nullptr, DownloadTools{{slow}, {}});
        manager->start("https://example.com/v", QUrl::fromLocalFile(dir.path()));
        manager.reset();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath("late.mp4")).size() > 0, 10000);
        QTRY_VERIFY(runner.children().isEmpty()); // gone once exited
    }
};

QTEST_GUILESS_MAIN(TestDownloadProcess)
#include "tst_downloadprocess.moc"
