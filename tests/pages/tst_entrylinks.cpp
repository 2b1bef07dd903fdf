/*
 * Checks two functions that turn clipboard contents into web addresses. One puts any text into the
 * query of a search address, percent-encoding what would break out of it; the other takes a
 * clipboard item and returns a URL only if its kind, scheme, host and spelling are acceptable.
 * Both are table-driven, and the expected search addresses are compared byte by byte in encoded
 * form.
 */
#include "EntryLinks.h"

#include <QtTest>

class TestEntryLinks : public QObject
{
    Q_OBJECT

    static ClipboardItem link(const QString &text, ClipKind kind = ClipKind::url)
    {
        // One text fills both text arguments, and the optional ones stay empty, so only text and
        // kind vary between rows.
        return ClipboardItem(kind, text, text, std::nullopt, std::nullopt, std::nullopt);
    }

private Q_SLOTS:
    void webSearchUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << "hello" << QByteArray("https://www.baidu.com/s?wd=hello");
        // Left bare, & would start another parameter, # would start the fragment, and + is
        // commonly read as a space.
        QTest::newRow("query characters are one value")
            << "a&b=c+d#e" << QByteArray("https://www.baidu.com/s?wd=a%26b%3Dc%2Bd%23e");
        QTest::newRow("space and percent") << "50 % off" << QByteArray("https://www.baidu.com/s?wd=50%20%25%20off");
        // These characters are legal inside a query, so encoding them would only make the address
        // longer.
        QTest::newRow("kept as they are")
            << "-._~!$'()*,;:/?@" << QByteArray("https://www.baidu.com/s?wd=-._~!$'()*,;:/?@");
        // Three characters of three UTF-8 bytes each give nine escapes.
        QTest::newRow("Chinese as UTF-8") << "剪贴板" << QByteArray("https://www.baidu.com/s?wd=%E5%89%AA%E8%B4%B4%E6%9D%BF");
        QTest::newRow("not trimmed, line breaks encoded")
            << " a\nb " << QByteArray("https://www.baidu.com/s?wd=%20a%0Ab%20");
        QTest::newRow("empty text of an image") << "" << QByteArray("https://www.baidu.com/s?wd=");
        QTest::newRow("brackets and quotes") << "[x]\"<>" << QByteArray("https://www.baidu.com/s?wd=%5Bx%5D%22%3C%3E");
    }
    void webSearchUrl()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, url);
        const QUrl made = EntryLinks::webSearchUrl(text);
        QVERIFY(made.isValid());
        // Compared encoded, because QUrl's readable form may decode escapes and hide a difference.
        QCOMPARE(made.toEncoded(), url);
        QCOMPARE(made.host(), QStringLiteral("www.baidu.com"));
        QCOMPARE(made.path(), QStringLiteral("/s"));
    }

    void openableLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/a?b=1#c" << ClipKind::url << true;
        QTest::newRow("http, upper-case scheme") << "HTTP://Example.com" << ClipKind::url << true;
        QTest::newRow("ftp") << "ftp://files.example.com/x" << ClipKind::url << true;
        // The same kind of address is accepted as a url entry, so here the kind alone decides.
        QTest::newRow("a text entry never") << "https://example.com" << ClipKind::text << false;
        QTest::newRow("local file") << "file:///etc/passwd" << ClipKind::url << false;
        QTest::newRow("script") << "javascript:alert(1)" << ClipKind::url << false;
        QTest::newRow("custom scheme") << "steam://run/1" << ClipKind::url << false;
        // The scheme is accepted, but three slashes leave the host empty.
        QTest::newRow("no host") << "https:///path" << ClipKind::url << false;
        QTest::newRow("space inside") << "https://exa mple.com" << ClipKind::url << false;
        // Not trimmed first: a leading space is enough to refuse the link.
        QTest::newRow("surrounding space") << " https://example.com" << ClipKind::url << false;
    }
    void openableLink()
    {
        QFETCH(QString, text);
        QFETCH(ClipKind, kind);
        QFETCH(bool, opened);
        const auto url = EntryLinks::openableLink(link(text, kind));
        QCOMPARE(url.has_value(), opened);
        // A refused link has no value to read. Both sides are lower-cased, so the upper-case row
        // is compared without regard to case.
        if (opened)
            QCOMPARE(url->toString(QUrl::FullyEncoded | QUrl::NormalizePathSegments).toLower(), QUrl(text).toString(QUrl::FullyEncoded).toLower());
    }
};

QTEST_GUILESS_MAIN(TestEntryLinks)
#include "tst_entrylinks.moc"
