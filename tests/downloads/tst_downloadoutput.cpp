/*
 * Checks the helpers that turn a downloader's raw output into progress, file paths and failure
 * text, and those that pick and vet the finished file. Utf8StreamDecoder turns bytes into text,
 * takeLines cuts text into lines, and percentage, location and failureMessage each read a single
 * line. The decoder and takeLines carry unfinished remains from one call to the next, so pieces
 * have to be passed in order, and the decoder needs finish at the end. The two folder functions
 * run against real files, whose times and links the tests set up.
 */
#include "DownloadFolder.h"
#include "DownloadOutputParser.h"
#include "Utf8StreamDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Opt = std::optional<double>;
// Qt Test stores column values by their metatype, so the type must be declared before a column of
// Opt is added.
Q_DECLARE_METATYPE(Opt)

namespace {

// Makes a file of one byte with the given modification time. A failed check in here leaves this
// function and marks the test as failed, but the calling test goes on.
void touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush(); // a later flush would stamp the time again
    // setFileTime works on an open file, so this has to come before the file goes out of scope.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class TestDownloadOutput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void percentage_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Opt>("expected");
        QTest::newRow("progress line") << "[download]  42.3% of 10.00MiB at 1.00MiB/s ETA 00:05" << Opt(0.423);
        QTest::newRow("hundred") << "[download] 100% of 10.00MiB in 00:02" << Opt(1.0);
        // The number that counts is the one right before the percent sign, not the first in the
        // line: 12.5 gives 0.125.
        QTest::newRow("time before the number") << "ETA 00:10 12.5% done" << Opt(0.125);
        // The parser passes 1.7 on uncapped; keeping progress at 1.0 or below is up to
        // DownloadManager.
        QTest::newRow("over a hundred") << "170%" << Opt(1.7);
        QTest::newRow("no digit before %") << "[download] % of" << Opt();
        // The run of digits and full stops is taken whole, so 1.2.3 is no number and is not
        // shortened to 2.3.
        QTest::newRow("two full stops") << "[download] 1.2.3% of" << Opt();
        QTest::newRow("no %") << "[download] Destination: /tmp/a.mp4" << Opt();
        // The parser cannot tell a file name from a progress report, so 50% in a name reads as
        // 0.5.
        QTest::newRow("file name with a percent") << "Destination: /tmp/50% off.mp4" << Opt(0.5);
        QTest::newRow("only the first %") << "a 5% b 90%" << Opt(0.05);
        QTest::newRow("leading full stop") << ".5%" << Opt(0.005);
        QTest::newRow("fullwidth digits are numerals but not a number") << "４２%" << Opt();
        QTest::newRow("Han numeral") << "进度 四%" << Opt();
    }
    void percentage()
    {
        QFETCH(QString, line);
        QFETCH(Opt, expected);
        const Opt got = DownloadOutputParser::percentage(line);
        // This must come before the values are compared: on a mismatch the test returns here, and
        // an empty got is not dereferenced below.
        QCOMPARE(got.has_value(), expected.has_value());
        // Dividing by 100 may not give exactly the literal in the row, hence the fuzzy comparison.
        // qFuzzyCompare is unsuited to zero, and no row expects it.
        if (expected)
            QVERIFY(qFuzzyCompare(*got, *expected));
    }

    void location_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("destination") << "[download] Destination: /d/视频 [x1].mp4" << "/d/视频 [x1].mp4";
        // The search goes to the last Destination: in the line, and the spaces around the path are
        // dropped.
        QTest::newRow("last destination wins") << "Destination: /a Destination:  /b.mp4 " << "/b.mp4";
        QTest::newRow("empty destination") << "[download] Destination:" << "";
        QTest::newRow("path line") << "/home/u/Downloads/_ [abc].mp4" << "/home/u/Downloads/_ [abc].mp4";
        QTest::newRow("relative text") << "[info] done" << "";
        // The after-move path as yt-dlp prints it in JSON: any folder name survives.
        QTest::newRow("JSON path") << "\"/d/a\\nb/\\u89c6 \\\"q\\\" [x2].mp4\"" << "/d/a\nb/视 \"q\" [x2].mp4";
        // A line that is a JSON string is read as such first; otherwise the folder name would be
        // taken for a Destination line and give x/v.mp4.
        QTest::newRow("JSON path naming Destination:") << "\"/d/Destination: x/v.mp4\"" << "/d/Destination: x/v.mp4";
        // A relative path is accepted in quotes, whereas plain text that does not start with a
        // slash is not.
        QTest::newRow("relative JSON path") << "\"_ [x3].mp4\"" << "_ [x3].mp4";
        QTest::newRow("two JSON strings") << "\"/a\", \"/b\"" << "";
        // The backslash escapes the last quote, so the string never ends.
        QTest::newRow("broken JSON") << "\"/a\\\"" << "";
        QTest::newRow("empty JSON string") << "\"\"" << "";
    }
    void location()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        // No location and an empty one look the same here, which is why empty stands for none in
        // the rows.
        QCOMPARE(DownloadOutputParser::location(line).value_or(QString()), expected);
    }

    void lines_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("rest");
        QTest::newRow("split in the middle") << QStringList{"[down", "load] 5%\nnext"} << QStringList{"[download] 5%"}
                                             << "next";
        // CR and LF each end a line, so the pair leaves an empty line between a and b.
        QTest::newRow("CR LF gives an empty line") << QStringList{"a\r\nb\n"} << QStringList{"a", "", "b"} << "";
        QTest::newRow("carriage returns alone") << QStringList{"1%\r2%\r"} << QStringList{"1%", "2%"} << "";
        QTest::newRow("other breaks") << QStringList{QString::fromUtf8("a\u2028b\u0085c\vd\fe")}
                                      << QStringList{"a", "b", "c", "d"} << "e";
        QTest::newRow("no break") << QStringList{"abc", "def"} << QStringList{} << "abcdef";
        // Output without breaks must not grow without end.
        const qsizetype limit = DownloadOutputParser::maxLineLength;
        // The part past the limit, yz, is thrown away up to the line break, and the next line
        // starts afresh.
        QTest::newRow("an overlong line keeps its start")
            << QStringList{QString(limit, 'x') + "yz\nnext"} << QStringList{QString(limit, 'x')} << "next";
        // The excess must also be dropped across calls: 200000 characters arrive in pieces of
        // 1000, and one line of the limit's length comes out.
        QTest::newRow("an overlong line in many chunks")
            << QStringList(200, QString(1000, 'x')) + QStringList{"\n", "after"} << QStringList{QString(limit, 'x')}
            << "after";
        QTest::newRow("unfinished and overlong") << QStringList(100, QString(1000, 'x')) << QStringList{}
                                                 << QString(limit, 'x');
        const QString pair = QString::fromUtf8("\U0001F600");
        // The emoji takes two UTF-16 units and there is room for one. Half a pair would be broken
        // text, so the line ends one unit below the limit.
        QTest::newRow("no half character at the limit")
            << QStringList{QString(limit - 1, 'x') + pair + "\n"} << QStringList{QString(limit - 1, 'x')} << "";
    }
    void lines()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QString, rest);
        // takeLines keeps the unfinished line in here between calls: after the chunk "[down" it
        // holds that text, and the next chunk completes it.
        QString pending;
        QStringList got;
        for (const QString &chunk : chunks)
            got << DownloadOutputParser::takeLines(pending, chunk);
        QCOMPARE(got, lines);
        QCOMPARE(pending, rest);
    }

    void failureMessage_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("message");
        QTest::newRow("error line") << "ERROR: HTTP Error 404" << "ERROR: HTTP Error 404";
        QTest::newRow("warning") << "WARNING: slow" << "下载失败：WARNING: slow";
        // The test for an error line is case-sensitive; other lines get the failure text in front.
        QTest::newRow("lower-case error") << "error: x" << "下载失败：error: x";
        QTest::newRow("nothing printed") << "正在连接…" << "下载失败：正在连接…";
    }
    void failureMessage()
    {
        QFETCH(QString, last);
        QFETCH(QString, message);
        QCOMPARE(DownloadOutputParser::failureMessage(last), message);
    }

    void utf8Stream_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("expected");
        const QByteArray han = QStringLiteral("视").toUtf8(); // three bytes
        const QByteArray emoji = QString::fromUtf8("😀").toUtf8(); // four bytes
        QTest::newRow("split after one byte") << QList<QByteArray>{"a" + han.left(1), han.mid(1) + "b"}
                                              << QStringLiteral("a视b");
        QTest::newRow("split byte by byte") << QList<QByteArray>{emoji.left(1), emoji.mid(1, 1), emoji.mid(2, 1),
                                                                 emoji.mid(3)}
                                            << QString::fromUtf8("😀");
        // Two bytes of a three-byte character remain when the input ends. The expected text is
        // whatever Qt makes of the same bytes in one go.
        QTest::newRow("cut at the end") << QList<QByteArray>{"ok" + han.left(2)} << QString::fromUtf8("ok" + han.left(2));
        // The b is added separately because it is a hexadecimal digit and would become part of the
        // \xff escape.
        QTest::newRow("invalid byte") << QList<QByteArray>{QByteArray("a\xff") + "b"} << QStringLiteral("a\uFFFDb");
        QTest::newRow("stray continuation") << QList<QByteArray>{QByteArray("\x80"), QByteArray("z")}
                                            << QStringLiteral("\uFFFDz");
    }
    void utf8Stream()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, expected);
        Utf8StreamDecoder decoder;
        QString text;
        for (const QByteArray &piece : pieces)
            text += decoder.decode(piece);
        // Gives out what is still held back; without it the bytes of a character cut off at the
        // end would vanish.
        text += decoder.finish();
        QCOMPARE(text, expected);
        // Where the pieces were cut never matters.
        QCOMPARE(text, QString::fromUtf8(pieces.join()));
    }

    void newestFile()
    {
        QTemporaryDir dir;
        const QDateTime start = QDateTime::currentDateTime();
        const auto url = [&](const char *name) { return QUrl::fromLocalFile(dir.filePath(name)); };
        // Lists the folder afresh at each call. Hidden entries are included on purpose, so it is
        // newestFile that has to turn them down, and a file that does not exist is added each
        // time.
        const auto newest = [&] {
            QList<QUrl> all;
            for (const QString &name :
                 QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                all << QUrl::fromLocalFile(dir.filePath(name));
            return DownloadFolder::newestFile(all + QList<QUrl>{url("missing.mp4")}, start);
        };
        QCOMPARE(newest(), std::nullopt);

        // Ten seconds before the start is too old for a file of this download, even when there is
        // no other.
        touch(dir.filePath("old.mp4"), start.addSecs(-10));
        QCOMPARE(newest(), std::nullopt);

        touch(dir.filePath("a.mp4"), start.addSecs(-1)); // within the 2 s allowance
        QCOMPARE(newest(), url("a.mp4"));
        touch(dir.filePath("b.mp4"), start.addSecs(3));
        QCOMPARE(newest(), url("b.mp4"));

        // Newer, but not finished downloads, hidden files, folders or links.
        for (const char *name : {"c.mp4.part", "c.mp4.ytdl", "c.f1.mp4.part-Frag3", "c.temp.mp4", ".hidden"})
            touch(dir.filePath(name), start.addSecs(20));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(QFile::link(dir.filePath("a.mp4"), dir.filePath("link.mp4")));
        // The files from the loop are dated 20 s after the start and b.mp4 only 3 s, so nothing
        // but their names can rule them out.
        QCOMPARE(newest(), url("b.mp4"));
    }

    void fileInside()
    {
        QTemporaryDir dir, elsewhere;
        const QString folder = dir.filePath("下载");
        QVERIFY(QDir().mkpath(folder + "/sub"));
        touch(folder + "/a.mp4", QDateTime::currentDateTime());
        touch(folder + "/sub/b.mp4", QDateTime::currentDateTime());
        touch(elsewhere.filePath("secret.txt"), QDateTime::currentDateTime());
        QVERIFY(QFile::link(elsewhere.filePath("secret.txt"), folder + "/out.mp4"));
        // This sibling's name begins with the folder's own name, so comparing paths as text
        // without a separator at the end would take it for inside.
        QVERIFY(QDir().mkpath(dir.filePath("下载2")));
        touch(dir.filePath("下载2/c.mp4"), QDateTime::currentDateTime());

        const auto inside = [&](const QString &path) {
            return DownloadFolder::fileInside(QUrl::fromLocalFile(folder), QUrl::fromLocalFile(path));
        };
        QCOMPARE(inside(folder + "/a.mp4"), QUrl::fromLocalFile(folder + "/a.mp4"));
        QCOMPARE(inside(folder + "/sub/b.mp4"), QUrl::fromLocalFile(folder + "/sub/b.mp4"));
        QCOMPARE(inside(folder + "/missing.mp4"), std::nullopt);
        QCOMPARE(inside(folder + "/sub"), std::nullopt);
        // The link itself is in the folder, but the file it leads to is not.
        QCOMPARE(inside(folder + "/out.mp4"), std::nullopt);
        QCOMPARE(inside(folder + "/../下载2/c.mp4"), std::nullopt);
        QCOMPARE(inside(elsewhere.filePath("secret.txt")), std::nullopt);
        QCOMPARE(inside("a.mp4"), std::nullopt);
        // The path part matches a real file in the folder, but the URL is not a local one and must
        // be refused.
        QCOMPARE(DownloadFolder::fileInside(QUrl::fromLocalFile(folder), QUrl("https://a.example" + folder + "/a.mp4")),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDownloadOutput)
#include "tst_downloadoutput.moc"
