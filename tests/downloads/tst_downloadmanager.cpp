/*
 * Drives DownloadManager through whole downloads with a fake process runner in place of real
 * programs, and checks the task records, messages and launch requests that result. A test calls
 * start, plays the program's part by writing output to the fake child and ending it with a status
 * and a list of saved files, then reads tasks() again. Functions ending in _data supply the rows
 * for the test of the same name. initTestCase has to run first, which Qt Test sees to, because it
 * fills in the downloader path and the destination that the other tests use.
 */
#include "DownloadManager.h"
#include "FakeDesktopOpener.h"
#include "FakeProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A stand-in tool file; the fake runner never runs it.
QString makeExecutable(const QString &path)
{
    // Opening a file for writing does not create its parent folders, and paths such as
    // later/yt-dlp start out without one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    file.close();
    // setPermissions replaces the whole set, so the owner may read, write and execute, and group
    // and others get nothing.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// Each test builds its own runner and manager, so no task carries over to the next. The files
// under m_dir do stay until the whole run ends, so a new test should pick file names that the
// others do not rely on being absent.
class TestDownloadManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase has run, as is m_folder; tools() and destination() read them at the
    // time of the call.
    QString m_downloader;
    QString m_folder;

    // Without an argument there is no ffmpeg candidate, so the manager works as on a system that
    // lacks it.
    DownloadTools tools(const QStringList &ffmpeg = {}) const { return DownloadTools{{m_downloader}, ffmpeg}; }
    QUrl destination() const { return QUrl::fromLocalFile(m_folder); }

private Q_SLOTS:
    void initTestCase()
    {
        m_downloader = makeExecutable(m_dir.filePath("bin/yt-dlp"));
        // The space and the Chinese characters take the name through URL and file name encoding.
        // The folder is only named here, not made; linkCheck verifies that it exists once start
        // has returned.
        m_folder = m_dir.filePath("下载 目录");
    }

    void linkCheck_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("link"); // empty: rejected
        QTest::addColumn<QString>("title");
        QTest::newRow("spaces and breaks") << " \n https://v.example.com:8080/a?b=1 \t\n" << "https://v.example.com:8080/a?b=1"
                                           << "v.example.com";
        QTest::newRow("capital scheme") << "HTTP://Example.com/x" << "HTTP://Example.com/x" << "example.com";
        QTest::newRow("address") << "http://127.0.0.1:9/v.mp4" << "http://127.0.0.1:9/v.mp4" << "127.0.0.1";
        // With no host to show, the title falls back to a fixed text, and the link is still
        // accepted.
        QTest::newRow("no host") << "http:///path" << "http:///path" << "正在准备下载";
        QTest::newRow("ftp") << "ftp://example.com/a" << "" << "";
        QTest::newRow("no scheme") << "example.com/a" << "" << "";
        QTest::newRow("empty") << "   " << "" << "";
        // The whole trimmed input has to be the link; one is not searched for inside other text.
        QTest::newRow("words in front") << "看这个 https://example.com/a" << "" << "";
        // Input that begins like an option must not get through because a link follows it.
        QTest::newRow("option-like") << "--exec=rm https://x" << "" << "";
    }
    void linkCheck()
    {
        QFETCH(QString, input);
        QFETCH(QString, link);
        QFETCH(QString, title);
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start(input, destination());
        // A rejected input leaves nothing behind but the error line: no task and no launched
        // process.
        if (link.isEmpty()) {
            QCOMPARE(manager.errorMessage(), QStringLiteral("请输入有效的 http 或 https 链接。"));
            QVERIFY(manager.tasks().isEmpty());
            QVERIFY(runner.started.isEmpty());
            return;
        }
        QCOMPARE(manager.errorMessage(), QString());
        QCOMPARE(manager.tasks().size(), 1);
        const DownloadTask &task = manager.tasks().first();
        QCOMPARE(task.sourceURL, link);
        QCOMPARE(task.title, title);
        QCOMPARE(task.state, DownloadTaskState::Running);
        QCOMPARE(task.message, QStringLiteral("正在连接…"));
        // The program gets the trimmed link, the same text that the task shows as its source.
        QCOMPARE(runner.last()->arguments.last(), link);
        QCOMPARE(runner.last()->program, m_downloader);
        QVERIFY(QFileInfo(m_folder).isDir());
    }

    // The tail column holds just the arguments that vary; argumentList puts the fixed ones in
    // front. FFMPEG and LINK are placeholders, because the tool's path is not known until the
    // temporary folder exists. The -- before the link ends the options, so nothing after it can be
    // read as one.
    void argumentList_data()
    {
        QTest::addColumn<bool>("withFfmpeg");
        // The browser travels as an int and is cast back to the enum when start is called.
        QTest::addColumn<int>("browser");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("ffmpeg and chrome") << true << int(DownloadBrowser::Chrome)
                                           << QStringList{"--format", "bv*+ba/best", "--merge-output-format", "mp4",
                                                          "--ffmpeg-location", "FFMPEG", "--cookies-from-browser",
                                                          "chrome", "--", "LINK"};
        // Joining separate video and audio streams takes ffmpeg, so without it the format asks for
        // one file that is already complete.
        QTest::newRow("no ffmpeg, no browser") << false << int(DownloadBrowser::None)
                                               << QStringList{"--format", "best[ext=mp4]/best", "--", "LINK"};
        // The cookie option depends on the browser alone and appears without ffmpeg too.
        QTest::newRow("no ffmpeg, firefox") << false << int(DownloadBrowser::Firefox)
                                            << QStringList{"--format", "best[ext=mp4]/best", "--cookies-from-browser",
                                                           "firefox", "--", "LINK"};
    }
    void argumentList()
    {
        QFETCH(bool, withFfmpeg);
        QFETCH(int, browser);
        QFETCH(QStringList, tail);
        // Only the last candidate exists, as with a tool in ~/.local/bin alone.
        const QString ffmpeg = makeExecutable(m_dir.filePath("home/.local/bin/ffmpeg"));
        // The ffmpeg file exists in both cases, since it is made above. Without ffmpeg the list
        // simply does not name it, which shows that the manager looks at the candidates it was
        // given and nowhere else.
        const QStringList candidates = withFfmpeg ? QStringList{m_dir.filePath("none/ffmpeg"), ffmpeg}
                                                  : QStringList{m_dir.filePath("none/ffmpeg")};
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools(candidates));
        // Shell characters and percent signs reach the program unchanged.
        const QString link = QStringLiteral("https://example.com/a%20b?q=%22x%22&y='z';$(id)*");
        // The folder is given with a trailing slash here, yet the scratch folder expected below
        // has a single slash between the two names.
        manager.start(link, QUrl::fromLocalFile(m_folder + "/"), DownloadBrowser::Case(browser));
        QVERIFY(runner.last());
        // The match is case-sensitive: the placeholder FFMPEG is replaced and the option
        // --ffmpeg-location stays as it is.
        tail.replaceInStrings("FFMPEG", ffmpeg);
        tail.replaceInStrings("LINK", link);
        // No folder's name is among them: yt-dlp runs inside the task's own
        // folder in the download folder.
        const QString scratch = ".mirelo-" + manager.tasks().first().id.toString(QUuid::WithoutBraces);
        // The lists are compared whole, so the order counts as well as the contents. A new option
        // in the manager has to be added here at the same place.
        const QStringList expected = QStringList{"--ignore-config", "--newline", "--progress", "--no-playlist",
                                                 "--restrict-filenames", "--print", "after_move:%(filepath)j",
                                                 "--output", "%(title)s [%(id)s].%(ext)s"}
            + tail;
        QCOMPARE(runner.last()->arguments, expected);
        // The runner takes the scratch folder as encoded bytes, so the expected name goes through
        // encodeName before the comparison.
        QCOMPARE(runner.last()->scratchFolder, QFile::encodeName(m_folder + "/" + scratch));
    }

    // The candidates are looked up again at each start: the same manager fails while the file is
    // missing and succeeds once it has been made. The successful start also clears the error line
    // left by the first.
    void missingDownloaderFoundWithoutRestart()
    {
        const QString later = m_dir.filePath("later/yt-dlp");
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, DownloadTools{{later}, {}});
        manager.start("https://example.com/v", destination());
        QCOMPARE(manager.errorMessage(), QStringLiteral("下载引擎未找到，请重新构建应用或在设置中检查下载组件。"));
        QVERIFY(manager.tasks().isEmpty());
        makeExecutable(later);
        manager.start("https://example.com/v", destination());
        QCOMPARE(manager.errorMessage(), QString());
        QCOMPARE(manager.tasks().size(), 1);
    }

    // The system's reason, in Chinese.
    void folderThatCannotBeMade_data()
    {
        // TEST stands for the temporary folder, whose path is put in when the row runs.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file in the path") << "TEST/plain-file/sub" << "无法创建下载目录：不是文件夹";
        QTest::newRow("a file in its place") << "TEST/plain-file" << "无法创建下载目录：不是文件夹";
        // /proc belongs to the Linux kernel, which lets nobody create folders there, not even
        // root. The message is the translated reason the system gives.
        QTest::newRow("where no folder can be") << "/proc/mirelo" << "无法创建下载目录：文件或文件夹不存在";
        // Nothing would make the folder named, only the one its name is cut to.
        QTest::newRow("a NUL in the name") << QStringLiteral("TEST/cut").append(QChar(0)).append("off")
                                           << "无法创建下载目录：名称中有系统路径不能包含的字符";
    }
    void folderThatCannotBeMade()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        // Serves merely as a regular file in the way: no folder can be made below it or in its
        // place.
        makeExecutable(m_dir.filePath("plain-file"));
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://example.com/v", QUrl::fromLocalFile(folder.replace("TEST", m_dir.path())));
        QCOMPARE(manager.errorMessage(), message);
        QVERIFY(manager.tasks().isEmpty());
        // A path handed to the system ends at its first NUL, so an unchecked attempt at the last
        // row would leave a folder named cut behind.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("cut")));
    }

    // A program that cannot be launched still gets a task. The reason goes into that task's
    // message and the error line stays empty. No exit is reported here, and remove must work all
    // the same, unlike for a cancelled task whose process has yet to end.
    void launchFailureCanBeRemovedAtOnce()
    {
        FakeProcessRunner runner;
        runner.launchError = QStringLiteral("execve: Permission denied");
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://example.com/v", destination());
        QCOMPARE(manager.errorMessage(), QString());
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Failed);
        QCOMPARE(manager.tasks().first().message, runner.launchError);
        manager.remove(manager.tasks().first());
        QVERIFY(manager.tasks().isEmpty());
    }

    // Output lines, completion and the rules for a task that has ended.
    void lifeOfTwoDownloads()
    {
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://a.example/1", destination());
        manager.start("https://b.example/2", destination());
        QCOMPARE(runner.started.size(), 2);
        // runner.started is in order of launch while tasks() has the newest first, so this process
        // belongs to tasks()[1] and the next one to tasks()[0].
        FakeChildProcess *first = runner.started[0];
        FakeChildProcess *second = runner.started[1];
        QCOMPARE(manager.tasks()[0].title, QStringLiteral("b.example")); // newest first
        // A copy, taken while the task runs, that goes on saying Running. The remove calls below
        // must therefore find the task and judge its state by the manager's own record: the first
        // is refused, and the last succeeds although the copy has not changed.
        const DownloadTask older = manager.tasks()[1];

        first->write("[download]  50.0% of 1MiB\n[download]  30.0% of 1MiB\n");
        // Progress does not go backwards: the 30% line after the 50% line changes the message but
        // leaves 0.5.
        QCOMPARE(manager.tasks()[1].progress, 0.5);
        QCOMPARE(manager.tasks()[1].message, QStringLiteral("[download]  30.0% of 1MiB"));
        manager.remove(older); // still running: kept
        QCOMPARE(manager.tasks().size(), 2);

        // The warning has no line break, so it is still an unfinished line here and must be taken
        // up when the process exits.
        first->write("[download] 170%\nWARNING: something odd");
        // 170% would be 1.7; the task's progress is capped at 1.0.
        QCOMPARE(manager.tasks()[1].progress, 1.0);
        first->exit(1);
        QCOMPARE(manager.tasks()[1].state, DownloadTaskState::Failed);
        QCOMPARE(manager.tasks()[1].message, QStringLiteral("下载失败：WARNING: something odd"));

        second->write("[download] 10%\n");
        // The state changes at once, before the process has ended, and the child is asked to stop
        // exactly once.
        manager.cancel(manager.tasks()[0]);
        QCOMPARE(second->terminateRequests, 1);
        QCOMPARE(manager.tasks()[0].state, DownloadTaskState::Cancelled);
        QCOMPARE(manager.tasks()[0].message, QStringLiteral("已取消"));
        manager.remove(manager.tasks()[0]); // exit not handled yet: kept
        QCOMPARE(manager.tasks().size(), 2);
        // What a stopping program still prints changes nothing any more.
        second->write("[download] 60% of 1MiB\nERROR: Interrupted");
        // A non-zero status normally means Failed, but it must not replace Cancelled. Progress
        // also stays at the 0.1 from before the cancel, not the 0.6 printed after it.
        second->exit(143);
        QCOMPARE(manager.tasks()[0].state, DownloadTaskState::Cancelled);
        QCOMPARE(manager.tasks()[0].message, QStringLiteral("已取消"));
        QCOMPARE(manager.tasks()[0].progress, 0.1);
        manager.cancel(manager.tasks()[0]); // nothing to stop
        QCOMPARE(second->terminateRequests, 1);

        // Now that the exit has been handled, the same call that was refused above takes the task
        // away.
        manager.remove(manager.tasks()[0]);
        manager.remove(older);
        QVERIFY(manager.tasks().isEmpty());
    }

    // Covers the gap between a program's end and the handling of its exit. A cancel in that gap
    // sends no terminate request and leaves the task Running, so the exit decides the outcome;
    // marking it Cancelled would hide the real error.
    void cancelAfterTheProgramEnded()
    {
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://a.example/1", destination());
        FakeChildProcess *process = runner.last();
        process->running = false; // ended, exit not yet handled
        manager.cancel(manager.tasks().first());
        QCOMPARE(process->terminateRequests, 0);
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Running);
        // Output that arrives after the program has ended still counts: this line becomes the
        // message of the failed task.
        process->write("ERROR: Unable to download webpage: HTTP Error 404: Not Found\n");
        process->exit(1);
        QCOMPARE(manager.tasks().first().state, DownloadTaskState::Failed);
        QCOMPARE(manager.tasks().first().message,
                 QStringLiteral("ERROR: Unable to download webpage: HTTP Error 404: Not Found"));
    }

    // The result is a file the run left in its own folder, which the runner
    // moved into the download folder (`saved`); a file of the user's in
    // there, new as it is, is never the result.
    void completion_data()
    {
        // In the output, WORK stands for the task's scratch folder and FOLDER for the download
        // folder. The saved column lists the files the runner reports as moved out.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("saveError");
        QTest::addColumn<QString>("file"); // relative to the folder; empty: none
        QTest::addColumn<QString>("message");
        const QStringList none;
        // Both files are saved, so the choice rests on the output: the path printed on a line of
        // its own beats the earlier Destination line.
        QTest::newRow("path line wins over Destination")
            << QByteArray("[download] Destination: WORK/x.mp4\nWORK/_ [a1].mp4\n") << 0
            << QStringList{"_ [a1].mp4", "x.mp4"} << "" << "_ [a1].mp4" << "已保存到下载目录";
        // The path must also be found when the output ends without a line break.
        QTest::newRow("unterminated last line") << QByteArray("WORK/_ [b2].mp4") << 0 << QStringList{"_ [b2].mp4"}
                                                << "" << "_ [b2].mp4" << "已保存到下载目录";
        // With no path in the output the newest saved file is taken, but not one that is still a
        // partial download: newer.mp4.part is passed over for new.mp4.
        QTest::newRow("no location: newest file") << QByteArray("done\n") << 0
                                                  << QStringList{"new.mp4", "newer.mp4.part"} << "" << "new.mp4"
                                                  << "已保存到下载目录";
        QTest::newRow("no location, nothing saved") << QByteArray("done\n") << 0 << none << "" << "" << "下载完成";
        // mine.mp4 exists and is named in the output, but the runner did not save it, so the task
        // finishes without a file.
        QTest::newRow("names the user's file") << QByteArray("FOLDER/mine.mp4\n") << 0 << none << "" << ""
                                               << "下载完成";
        // With no output the message is still the one set at the start, and the failure text is
        // put in front of that.
        QTest::newRow("nothing printed, failed") << QByteArray() << 2 << none << "" << "" << "下载失败：正在连接…";
        QTest::newRow("killed") << QByteArray("[download] 3%\n") << -1 << none << "" << ""
                                << "下载失败：[download] 3%";
        // yt-dlp runs inside its own folder: its relative paths are relative to it.
        QTest::newRow("relative Destination") << QByteArray("[download] Destination: _ [c3].mp4\n") << 0
                                              << QStringList{"_ [c3].mp4"} << "" << "_ [c3].mp4" << "已保存到下载目录";
        QTest::newRow("JSON path") << QByteArray("[download] 100%\n\"WORK/_ [d4].mp4\"\n") << 0
                                   << QStringList{"_ [d4].mp4"} << "" << "_ [d4].mp4" << "已保存到下载目录";
        // A line that holds a path does not replace the message, so the error printed before it is
        // what the user sees.
        QTest::newRow("error, then a path") << QByteArray("ERROR: Unable to rename file\n\"WORK/_ [e5].mp4\"\n")
                                            << 1 << none << "" << "" << "ERROR: Unable to rename file";
        QTest::newRow("progress, then a path") << QByteArray("[download] 9%\nWORK/_ [f6].mp4\n") << 1 << none << ""
                                               << "" << "下载失败：[download] 9%";
        // Status 0 is not enough: when the file cannot be moved out the task fails, and the
        // runner's error becomes the message in place of the last output line.
        QTest::newRow("file could not be moved out")
            << QByteArray("WORK/_ [g7].mp4\n") << 0 << none << "无法保存“_ [g7].mp4”：权限不够" << ""
            << "无法保存“_ [g7].mp4”：权限不够";
    }
    void completion()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QStringList, saved);
        QFETCH(QString, saveError);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://a.example/1", QUrl::fromLocalFile(dir.path()));
        QList<SavedFile> moved;
        // The user's file is made in every row but kept out of the moved list below, so a result
        // that names it could only come from looking through the folder.
        const QStringList made = saved + QStringList{"mine.mp4"};
        for (const QString &name : made) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (name != "mine.mp4")
                moved << SavedFile{name, QUrl::fromLocalFile(dir.filePath(name))};
        }
        // The placeholders are filled in after start because the scratch folder has no name before
        // then.
        runner.last()->write(output.replace("FOLDER", dir.path().toUtf8())
                                 .replace("WORK", runner.last()->scratchFolder));
        runner.last()->exit(status, moved, saveError);
        const DownloadTask &task = manager.tasks().first();
        QCOMPARE(task.message, message);
        QCOMPARE(task.state, status == 0 && saveError.isEmpty() ? DownloadTaskState::Finished
                                                                 : DownloadTaskState::Failed);
        QCOMPARE(task.outputURL.has_value(), !file.isEmpty());
        if (!file.isEmpty()) {
            // The output names the file in the scratch folder, but the result is where it was
            // moved: WORK/_ [a1].mp4 becomes _ [a1].mp4 in the download folder.
            QCOMPARE(task.outputURL->toLocalFile(), dir.filePath(file));
            // A task with a file counts as complete even if no percentage was ever printed.
            QCOMPARE(task.progress, 1.0);
        }
    }

    // Here the folder is empty, nothing is printed and no file is reported, so the starting
    // message has to give way to the finished one without help from an output line.
    void finishedWithoutAnyFile()
    {
        QTemporaryDir dir;
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        manager.start("https://a.example/1", QUrl::fromLocalFile(dir.path()));
        runner.last()->exit(0);
        QCOMPARE(manager.tasks().first().message, QStringLiteral("下载完成"));
        QVERIFY(!manager.tasks().first().outputURL);
    }

    // Reveal hands on only a real file inside the task's own folder.
    void reveal_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("revealed");
        QTest::newRow("file in the folder") << "FOLDER/v [1].mp4" << true;
        QTest::newRow("missing file") << "FOLDER/gone.mp4" << false;
        QTest::newRow("the folder itself") << "FOLDER" << false;
        QTest::newRow("outside the folder") << "OUTSIDE/run.sh" << false;
        // The text of this path begins with the folder, but the path leads out of it; comparing
        // the beginnings alone would accept it.
        QTest::newRow("escaping with ..") << "FOLDER/../outside/run.sh" << false;
        // The link lies inside the folder and its target outside, so the path has to be resolved
        // before it is judged.
        QTest::newRow("link to outside") << "FOLDER/link.mp4" << false;
    }
    void reveal()
    {
        QFETCH(QString, reported);
        QFETCH(bool, revealed);
        QTemporaryDir dir;
        const QString folder = dir.filePath("folder");
        const QString outside = dir.filePath("outside");
        QDir().mkpath(folder);
        makeExecutable(folder + "/v [1].mp4");
        makeExecutable(outside + "/run.sh");
        QFile::link(outside + "/run.sh", folder + "/link.mp4");
        // The replacement is case-sensitive, so the lower-case outside in the .. row stays a plain
        // folder name beside the folder.
        reported.replace("FOLDER", folder).replace("OUTSIDE", outside);

        FakeProcessRunner runner;
        FakeDesktopOpener opener;
        DownloadManager manager(runner, &opener, tools());
        manager.start("https://a.example/1", QUrl::fromLocalFile(folder));
        runner.last()->write((reported + "\n").toUtf8());
        // What the runner says it saved, which a fake can make anything.
        runner.last()->exit(0, {SavedFile{QFileInfo(reported).fileName(), QUrl::fromLocalFile(reported)}});
        const DownloadTask task = manager.tasks().first();
        // Whatever the runner reports is recorded, even a path that must not be revealed. The
        // check belongs to open, which sees the file as it is at that moment.
        QCOMPARE(task.outputURL->toLocalFile(), reported);
        manager.open(task);
        QCOMPARE(opener.revealedFiles,
                 revealed ? QList<QUrl>{QUrl::fromLocalFile(folder + "/v [1].mp4")} : QList<QUrl>{});
        QVERIFY(opener.openedUrls.isEmpty()); // never opened
    }

    // Removing a task, handed over as an element of tasks() itself, leaves
    // the task next to it whole: its record, its folder and its reveal.
    void removeKeepsTheNeighbour_data()
    {
        QTest::addColumn<bool>("neighbourRunning");
        QTest::newRow("finished neighbour") << false;
        QTest::newRow("neighbour ends later without naming its file") << true;
    }
    void removeKeepsTheNeighbour()
    {
        QFETCH(bool, neighbourRunning);
        QTemporaryDir dir;
        const QString oldFolder = dir.filePath("old");
        const QString newFolder = dir.filePath("new");
        FakeProcessRunner runner;
        FakeDesktopOpener opener;
        DownloadManager manager(runner, &opener, tools());
        manager.start("https://old.example/1", QUrl::fromLocalFile(oldFolder));
        // Kept because runner.last() means the newer process once the second download starts.
        FakeChildProcess *old = runner.last();
        makeExecutable(oldFolder + "/old.mp4");
        const QList<SavedFile> oldSaved{SavedFile{"old.mp4", QUrl::fromLocalFile(oldFolder + "/old.mp4")}};
        // In the first row the older download ends before the newer one starts; in the second it
        // is still running when its neighbour is removed.
        if (!neighbourRunning) {
            old->write((oldFolder + "/old.mp4\n").toUtf8());
            old->exit(0, oldSaved);
        }
        manager.start("https://new.example/2", QUrl::fromLocalFile(newFolder));
        makeExecutable(newFolder + "/new.mp4");
        runner.last()->write((newFolder + "/new.mp4\n").toUtf8());
        runner.last()->exit(0, {SavedFile{"new.mp4", QUrl::fromLocalFile(newFolder + "/new.mp4")}});

        // The argument may refer to the very element that remove takes out of the list. Whatever
        // remove still reads through it afterwards could belong to the neighbour that moved into
        // its place, and the wrong task's data would be dropped.
        manager.remove(manager.tasks()[0]);
        QCOMPARE(manager.tasks().size(), 1);
        QCOMPARE(manager.tasks()[0].sourceURL, QStringLiteral("https://old.example/1"));
        if (neighbourRunning)
            old->exit(0, oldSaved); // the newest-file search looks at its own files
        // In the second row the older program printed nothing, so this path comes from the files
        // passed to its exit. It must not turn into new.mp4, although that was saved by the same
        // manager.
        QCOMPARE(manager.tasks()[0].outputURL->toLocalFile(), oldFolder + "/old.mp4");
        manager.open(manager.tasks()[0]);
        QCOMPARE(opener.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(oldFolder + "/old.mp4")});
    }

    void errorLineStaysUntilNextStart()
    {
        FakeProcessRunner runner;
        DownloadManager manager(runner, nullptr, tools());
        // Two signals are expected: one when the bad link sets the message, one when the next
        // start clears it. Cancelling and removing must not add a third.
        QSignalSpy changes(&manager, &DownloadManager::errorMessageChanged);
        manager.start("nope", destination());
        manager.start("https://a.example/1", destination());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(manager.errorMessage(), QString());
        manager.cancel(manager.tasks().first());
        manager.remove(manager.tasks().first());
        QCOMPARE(changes.size(), 2);
    }
};

// Runs with a core application alone, so the test needs no display.
QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
