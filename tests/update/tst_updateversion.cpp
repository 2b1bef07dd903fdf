/*
 * Table-driven checks of how version texts are split into numbers and compared, how a version is
 * reduced to a narrow set of characters, which package extension a download URL yields, and which
 * URLs count as web addresses. Qt Test finds the private slots through the meta-object and runs
 * each check once per row of the slot with the same name plus _data. The rows hold inputs and
 * expected results; the checks only fetch and compare them.
 */
#include "UpdatePackage.h"
#include "UpdateVersion.h"

#include <QtTest>

using UpdateVersion::Order;
// Makes Order a meta-type so that addColumn<Order>() and QFETCH can carry it; this must stand at
// global scope, ahead of the class.
Q_DECLARE_METATYPE(Order)

class TestUpdateVersion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::newRow("plain") << "1.2.3" << QList<qint64>{1, 2, 3};
        QTest::newRow("word after blank") << "2.0 beta" << QList<qint64>{2, 0};
        // The hyphen does not start a third part: the digits of 0-beta2 are joined to 02, which
        // reads as 2.
        QTest::newRow("digits of a piece join") << "1.0-beta2" << QList<qint64>{1, 2};
        QTest::newRow("empty") << "" << QList<qint64>{};
        QTest::newRow("no digits") << "2.x" << QList<qint64>{2, 0};
        QTest::newRow("empty pieces dropped") << ".1..2." << QList<qint64>{1, 2};
        QTest::newRow("leading v") << "v1.10" << QList<qint64>{1, 10};
        QTest::newRow("leading zeros") << "01.002" << QList<qint64>{1, 2};
        // This row and the next mark the limit of qint64: 2^63 - 1 is kept, while one more turns
        // its piece into 0 and leaves the following piece readable.
        QTest::newRow("largest 64-bit") << "9223372036854775807" << QList<qint64>{9223372036854775807};
        QTest::newRow("overflow is 0") << "9223372036854775808.1" << QList<qint64>{0, 1};
        // Numerals other than 0 to 9, and a digit carrying a combining mark, make their whole
        // piece 0 even beside a plain digit: 2² is neither 2 nor 22. The Han letter in the last
        // row is merely skipped, as beta is above.
        QTest::newRow("full-width digit is 0") << QString::fromUtf8("１.2") << QList<qint64>{0, 2};
        QTest::newRow("superscript spoils piece") << QString::fromUtf8("2².1") << QList<qint64>{0, 1};
        QTest::newRow("Han numeral spoils piece") << QString::fromUtf8("1三.4") << QList<qint64>{0, 4};
        QTest::newRow("digit with combining mark") << QString::fromUtf8("1\u0308.5") << QList<qint64>{0, 5};
        QTest::newRow("Han letter ignored") << QString::fromUtf8("版1.5") << QList<qint64>{1, 5};
    }
    void versionParts()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, parts);
        QCOMPARE(UpdateVersion::versionParts(text), parts);
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<Order>("order");
        QTest::newRow("trailing zero is the same") << "1.2.0" << "1.2" << Order::Same;
        QTest::newRow("same, other way round") << "1.2" << "1.2.0.0" << Order::Same;
        QTest::newRow("numeric, not textual") << "1.10" << "1.9" << Order::Descending;
        // The parts are {1, 2} and {1, 1}, so the beta ranks above 1.1; ranking suffixes as
        // pre-releases would break this row.
        QTest::newRow("beta digits count") << "1.0-beta2" << "1.1" << Order::Descending;
        QTest::newRow("older") << "1.2.3" << "1.2.4" << Order::Ascending;
        QTest::newRow("longer and newer") << "1.2.0.1" << "1.2" << Order::Descending;
        QTest::newRow("shorter and newer") << "1.3" << "1.2.9" << Order::Descending;
        QTest::newRow("letters count as 0") << "2.x" << "2.0" << Order::Same;
        // Missing parts compare as 0, so a text without parts equals 0.0 but is older than 0.2.0.
        QTest::newRow("empty equals zero") << "" << "0.0" << Order::Same;
        QTest::newRow("empty is older") << "" << "0.2.0" << Order::Ascending;
        QTest::newRow("v prefix") << "v0.3" << "0.2.0" << Order::Descending;
        QTest::newRow("overflow counts as 0") << "99999999999999999999" << "1" << Order::Ascending;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(Order, order);
        QCOMPARE(UpdateVersion::compareVersions(a, b), order);
    }

    void safeVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "1.3.0" << "1.3.0";
        QTest::newRow("kept punctuation") << "1.3.0-rc_1" << "1.3.0-rc_1";
        QTest::newRow("path") << "x/../../.config/autostart/evil" << "x_.._.._.config_autostart_evil";
        QTest::newRow("backslash and blank") << "1 0\\2" << "1_0_2";
        // The emoji takes two UTF-16 units in a QString but yields one underscore, so replacing
        // unit by unit would give four.
        QTest::newRow("non-ASCII, one per character") << QString::fromUtf8("版本😀") << "___";
        QTest::newRow("control") << QString::fromUtf8("1\n2\x01") << "1_2_";
        QTest::newRow("empty") << "" << "_";
        // Dots are kept inside a version, but a name of one or two dots alone would mean the
        // current or parent directory, so those are replaced.
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dot dot") << ".." << "__";
        QTest::newRow("cut at 64") << QString(100, u'7') << QString(64, u'7');
    }
    void safeVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, safe);
        QCOMPARE(UpdatePackage::safeVersion(version), safe);
    }

    void extensionFor_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension"); // empty: refused
        QTest::newRow("pkg") << "https://h/setup.pkg" << "pkg";
        QTest::newRow("deb") << "https://h/a/mirelo_1.3_amd64.deb" << "deb";
        QTest::newRow("upper case") << "https://h/SETUP.RPM" << "rpm";
        QTest::newRow("tar.gz") << "https://h/mirelo-1.3.tar.gz" << "tar.gz";
        QTest::newRow("tar.xz") << "https://h/mirelo-1.3.tar.xz" << "tar.xz";
        QTest::newRow("tgz") << "https://h/m.tgz" << "tgz";
        QTest::newRow("zip") << "https://h/m.zip" << "zip";
        QTest::newRow("dmg") << "https://h/m.dmg" << "dmg";
        QTest::newRow("query is not the name") << "https://h/m.deb?x=1.sh" << "deb";
        // A last path segment without an extension, or no path at all, falls back to deb; an
        // extension that is present but not accepted gives the empty text.
        QTest::newRow("none") << "https://h/download" << "deb";
        QTest::newRow("trailing dot") << "https://h/download." << "deb";
        QTest::newRow("no path") << "https://h" << "deb";
        QTest::newRow("bare gz") << "https://h/m.gz" << "";
        QTest::newRow("AppImage") << "https://h/Mirelo.AppImage" << "";
        QTest::newRow("shell script") << "https://h/install.sh" << "";
        QTest::newRow("desktop entry") << "https://h/mirelo.desktop" << "";
        QTest::newRow("run") << "https://h/mirelo.run" << "";
        // The name ends in .sh whether or not %2F is decoded to a slash, so the deb in the middle
        // must not decide.
        QTest::newRow("encoded slash") << "https://h/a.deb%2Fx.sh" << "";
    }
    void extensionFor()
    {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        QCOMPARE(UpdatePackage::extensionFor(QUrl(url)), extension);
    }

    void isWebUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://127.0.0.1:8/m.json" << true;
        QTest::newRow("https upper") << "HTTPS://example.com/m.json" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:application/json,{}" << false;
        QTest::newRow("qrc") << "qrc:/m.json" << false;
        QTest::newRow("ftp") << "ftp://example.com/m.json" << false;
        QTest::newRow("relative") << "m.json" << false;
        // An accepted scheme is not enough: with three slashes the host is empty.
        QTest::newRow("no host") << "http:///m.json" << false;
    }
    void isWebUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(UpdatePackage::isWebUrl(QUrl(url)), web);
    }
};

QTEST_GUILESS_MAIN(TestUpdateVersion)
#include "tst_updateversion.moc"
