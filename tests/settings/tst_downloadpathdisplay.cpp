/*
 * Feeds displayDownloadPath pairs of a stored path and a home folder and compares the text it
 * returns. Paths are plain strings here, so none of the folders has to exist.
 */
#include "DownloadPathDisplay.h"

#include <QtTest>

// "~" stands for the home folder only as a whole path component.
class TestDownloadPathDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void display_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Downloads in home") << "/home/al/Downloads" << "/home/al" << "~/Downloads";
        QTest::newRow("deeper") << "/home/al/媒体/视频 2024" << "/home/al" << "~/媒体/视频 2024";
        QTest::newRow("home itself") << "/home/al" << "/home/al" << "~";
        // A trailing slash on the stored path stays; one on the home folder, as in the next row,
        // makes no difference.
        QTest::newRow("home with a slash") << "/home/al/" << "/home/al" << "~/";
        QTest::newRow("home given with a slash") << "/home/al/Downloads" << "/home/al/" << "~/Downloads";
        // The first eight characters equal the home folder, but an "e" follows where a slash would
        // have to.
        QTest::newRow("another user sharing the prefix") << "/home/alex/Downloads" << "/home/al" << "/home/alex/Downloads";
        QTest::newRow("prefix without a separator") << "/home/al2" << "/home/al" << "/home/al2";
        QTest::newRow("another volume") << "/media/usb/下载" << "/home/al" << "/media/usb/下载";
        QTest::newRow("above home") << "/home" << "/home/al" << "/home";
        QTest::newRow("empty") << "" << "/home/al" << "";
        QTest::newRow("relative text") << "Downloads" << "/home/al" << "Downloads";
        QTest::newRow("different letter case") << "/Home/Al/Downloads" << "/home/al" << "/Home/Al/Downloads";
        // Home is itself the separator here, and the slash after "~" must still appear.
        QTest::newRow("root as home") << "/srv/media" << "/" << "~/srv/media";
        // An empty home is a prefix of every path, so it has to leave the text alone.
        QTest::newRow("unknown home") << "/home/al/Downloads" << "" << "/home/al/Downloads";
    }
    void display()
    {
        QFETCH(QString, stored);
        QFETCH(QString, home);
        QFETCH(QString, shown);
        QCOMPARE(displayDownloadPath(stored, home), shown);
    }
};

QTEST_MAIN(TestDownloadPathDisplay)
#include "tst_downloadpathdisplay.moc"
