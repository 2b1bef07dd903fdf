/*
 * Checks how the bytes of a desktop entry become an application, and how an application is then
 * found by its id or by what is known of a window. parse() runs the static parser over one row of
 * raw bytes at a time. lookupAndPrecedence() fills a user folder and a system folder, passes them
 * in that order to one DesktopApplications object and queries it. The order of the folders decides
 * which of two files with the same id counts. The late file is written last, to the same object,
 * because only that step is about noticing a changed folder.
 */
#include "DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDesktopApplications : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &contents)
    {
        // Opening a file for writing does not create its folder, so kde/ has to exist before
        // kde/konsole.desktop can be opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("wmClass");
        QTest::addColumn<QString>("executable");

        // The most specific Chinese name is expected although it comes last: zh_CN goes before zh,
        // and zh before the plain Name. The next row shows that the order of the lines does not
        // matter either.
        QTest::newRow("chinese name first")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Editor\nName[zh]=编辑\nName[zh_CN]=编辑器\nExec=/usr/bin/editor %F\n")
            << true << "编辑器" << "" << "editor";
        QTest::newRow("zh without region")
            << QByteArray("[Desktop Entry]\nType=Application\nName[zh]=编辑\nName=Editor\nExec=editor\n")
            << true << "编辑" << "" << "editor";
        // The doubled backslash leaves \s in the file, the escape for a space. The quotes keep
        // /opt/my tool/bin/tool together as one word, so the executable is tool and not my.
        QTest::newRow("plain name, escapes, quoted exec")
            << QByteArray("# comment\n[Desktop Entry]\nType=Application\nName=My\\sTool\nExec=\"/opt/my tool/bin/tool\" --new\nStartupWMClass=MyTool\n")
            << true << "My Tool" << "MyTool" << "tool";
        // env and the assignment after it are passed over: of the three words only /usr/bin/xapp
        // names the program, which gives xapp.
        QTest::newRow("env prefix")
            << QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=env GDK_BACKEND=x11 /usr/bin/xapp\n")
            << true << "X" << "" << "xapp";
        QTest::newRow("keys of other groups ignored")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Main\nExec=main\n[Desktop Action new]\nName=New Window\nExec=other\n")
            << true << "Main" << "" << "main";
        // An entry without Exec is still valid and has an empty executable. The carriage return
        // must not stay at the end of the name.
        QTest::newRow("CRLF and blanks around =")
            << QByteArray("[Desktop Entry]\r\nType = Application\r\nName = Spaced\r\n")
            << true << "Spaced" << "" << "";
        // In the rows that are not valid the last three columns are never compared, because
        // parse() returns first.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n") << false << "" << "" << "";
        QTest::newRow("link, not an application") << QByteArray("[Desktop Entry]\nType=Link\nName=L\nURL=https://x\n") << false << "" << "" << "";
        QTest::newRow("no entry group") << QByteArray("Type=Application\nName=X\n") << false << "" << "" << "";
        // The length is given because the data starts with a zero byte, which would otherwise end
        // the string at once.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[Desk", 8) << false << "" << "" << "";
    }

    void parse()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, valid);
        const auto app = DesktopApplications::parse("org.example.App", contents);
        QCOMPARE(app.has_value(), valid);
        if (!valid)
            return;
        QTEST(app->name, "name");
        QTEST(app->startupWMClass, "wmClass");
        QTEST(app->executable, "executable");
        QCOMPARE(app->id, QString("org.example.App"));
    }

    void lookupAndPrecedence()
    {
        QTemporaryDir user, system;
        write(user.filePath("org.example.Editor.desktop"), "[Desktop Entry]\nType=Application\nName=Mine\n");
        write(system.filePath("org.example.Editor.desktop"), "[Desktop Entry]\nType=Application\nName=System\nStartupWMClass=Ed\n");
        // Both Removed files share one id. The hidden user file has to suppress the system file,
        // not merely be skipped in favour of it.
        write(user.filePath("org.example.Removed.desktop"), "[Desktop Entry]\nType=Application\nName=R\nHidden=true\n");
        write(system.filePath("org.example.Removed.desktop"), "[Desktop Entry]\nType=Application\nName=R\nStartupWMClass=Rem\n");
        write(system.filePath("kde/konsole.desktop"), "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
        write(system.filePath("org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/viewer-bin %f\nStartupWMClass=Viewer\n");
        write(system.filePath("gimp.desktop"), "[Desktop Entry]\nType=Application\nName=GIMP\nExec=gimp-2.10\n");
        DesktopApplications apps({user.path(), system.path()});

        QCOMPARE(apps.find("org.example.Editor")->name, QString("Mine")); // the user's file wins
        QVERIFY(!apps.find("org.example.Removed")); // hidden by the user
        QCOMPARE(apps.find("kde-konsole")->name, QString("Konsole")); // subfolders join with '-'
        QVERIFY(!apps.find("konsole"));
        QVERIFY(!apps.find(""));

        // The user's file without StartupWMClass hides the system one.
        QVERIFY(!apps.findForWindow("Ed", "ed", ""));
        QVERIFY(!apps.findForWindow("Rem", "rem", ""));
        QCOMPARE(apps.findForWindow("Viewer", "viewer", "")->id, QString("org.example.Viewer"));
        QCOMPARE(apps.findForWindow("viewer", "x", "")->id, QString("org.example.Viewer")); // case differs
        // Neither of the first two arguments matches, so the program decides: viewer-bin is the
        // last part of the path in Exec.
        QCOMPARE(apps.findForWindow("Nothing", "nothing", "viewer-bin")->id, QString("org.example.Viewer"));
        QCOMPARE(apps.findForWindow("Gimp-2.10", "gimp-2.10", "gimp-2.10")->id, QString("gimp"));
        QCOMPARE(apps.findForWindow("Other", "other", "gimp")->id, QString("gimp")); // file named after the program
        QVERIFY(!apps.findForWindow("Other", "other", "unknown"));
        // Some of the entries have neither StartupWMClass nor Exec. Empty arguments must not count
        // as equal to those empty fields.
        QVERIFY(!apps.findForWindow("", "", ""));

        // A new file is seen at the next lookup.
        QTest::qWait(1100); // folder times have a one-second grain on some file systems
        write(user.filePath("org.example.New.desktop"), "[Desktop Entry]\nType=Application\nName=New\n");
        QCOMPARE(apps.find("org.example.New")->name, QString("New"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopApplications)
#include "tst_desktopapplications.moc"
