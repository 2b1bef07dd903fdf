// Paths that a text holds and paths it only seems to: a name that is not
// UTF-8 reads as U+FFFD, and that text leads to another, look-alike name.
#include "PathText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <sys/stat.h>

class TestPathText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("survives");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/home/ann/.local/share") << true << "/home/ann/.local/share";
        QTest::newRow("Chinese") << QByteArray("/home/张三") << true << "/home/张三";
        QTest::newRow("U+FFFD as UTF-8") << QByteArray("/home/h\xef\xbf\xbdme") << true << "/home/h\uFFFDme";
        QTest::newRow("Latin-1") << QByteArray("/home/h\xe9me/.local/share") << false
                                 << "/home/h\\xE9me/.local/share";
        QTest::newRow("a character cut short") << QByteArray("/home/\xe5\xbc/x") << false << "/home/\\xE5\\xBC/x";
        QTest::newRow("cut short at the end") << QByteArray("/home/\xe5\xbc") << false << "/home/\\xE5\\xBC";
        QTest::newRow("overlong slash") << QByteArray("/home/a\xc0\xaf") << false << "/home/a\\xC0\\xAF";
        QTest::newRow("surrogate") << QByteArray("/home/\xed\xa0\x80") << false << "/home/\\xED\\xA0\\x80";
        QTest::newRow("Latin-1 beside Chinese") << QByteArray("/srv/\xe5\xbc\xa0\xe9") << false << "/srv/张\\xE9";
    }
    void names()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, survives);
        QFETCH(QString, shown);
        QCOMPARE(PathText::survives(path), survives);
        QCOMPARE(PathText::shown(path), shown);
    }

    // What a folder panel hands over for a picked folder, as text, against
    // the folders that really are there.
    void leadsBack_data()
    {
        QTest::addColumn<QList<QByteArray>>("folders"); // made in an empty folder
        QTest::addColumn<QString>("picked");             // the panel's text, below that folder
        QTest::addColumn<bool>("leadsBack");
        QTest::newRow("UTF-8 name") << QList<QByteArray>{"媒体"} << "媒体" << true;
        QTest::newRow("Latin-1 name") << QList<QByteArray>{"dl-\xe9t\xe9"} << "dl-\uFFFDt\uFFFD" << false;
        QTest::newRow("in a Latin-1 folder") << QList<QByteArray>{"m\xe9" "dia/sub"} << "m\uFFFDdia/sub" << false;
        QTest::newRow("named with U+FFFD itself") << QList<QByteArray>{"dl-\xef\xbf\xbd"} << "dl-\uFFFD" << true;
        // The text cannot tell which of the two was picked.
        QTest::newRow("U+FFFD and Latin-1 side by side")
            << QList<QByteArray>{"dl-\xef\xbf\xbd", "dl-\xe9"} << "dl-\uFFFD" << false;
        QTest::newRow("a new name with U+FFFD") << QList<QByteArray>{} << "dl-\uFFFD/sub" << true;
    }
    void leadsBack()
    {
        QFETCH(QList<QByteArray>, folders);
        QFETCH(QString, picked);
        QFETCH(bool, leadsBack);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        for (const QByteArray &folder : std::as_const(folders)) {
            std::error_code error;
            QVERIFY(std::filesystem::create_directories(std::filesystem::path(QByteArray(root + '/' + folder).toStdString()),
                                                        error));
        }
        QCOMPARE(PathText::leadsBack(dir.path() + QLatin1Char('/') + picked), leadsBack);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(root.toStdString()), error);
    }
};

QTEST_MAIN(TestPathText)
#include "tst_pathtext.moc"
