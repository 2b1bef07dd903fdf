/*
 * Checks that a clipboard snapshot reads formats lazily, decodes them into text, HTML, RTF and
 * file paths, and recognises secret marks and the source application. Most snapshot tests build it
 * from a fixed list of name and byte pairs, whose fetch function can count the requests; the
 * source test goes through QMimeData instead. The last two tests cover the fake clipboard and
 * workspace, whose counters, signals and answers have to follow each call.
 */
#include "ClipboardSnapshot.h"
#include "FakeClipboard.h"
#include "FakeWorkspace.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using Formats = QList<QPair<QString, QByteArray>>;

class TestClipboardSnapshot : public QObject
{
    Q_OBJECT

private:
    // A snapshot over fixed data that counts what the owner is asked.
    static ClipboardSnapshot snapshotOf(const Formats &formats, QHash<QString, int> *fetches = nullptr)
    {
        // The list keeps the offered order, which the hash would lose. A name given twice stays
        // twice in the list, but the later bytes replace the earlier ones.
        QStringList names;
        QHash<QString, QByteArray> bytes;
        for (const auto &[name, data] : formats) {
            names.append(name);
            bytes.insert(name, data);
        }
        // The bytes are captured by value, so the snapshot can outlive this call. The counter is
        // captured as a bare pointer, so the caller's hash must live as long as the snapshot may
        // still fetch.
        return ClipboardSnapshot(ClipboardSnapshot::Source{
            names,
            [bytes, fetches](const QString &format) {
                if (fetches)
                    ++(*fetches)[format];
                return bytes.value(format);
            },
            {},
        });
    }

private Q_SLOTS:
    void pseudoTargetsAreFiltered()
    {
        const auto snapshot = snapshotOf({{"TARGETS", {}}, {"TIMESTAMP", {}}, {"MULTIPLE", {}},
                                          {"SAVE_TARGETS", {}}, {"text/plain", "a"}});
        QCOMPARE(snapshot.formats(), QStringList{"text/plain"});
        QVERIFY(!snapshot.hasFormat("TARGETS"));
        // Asking by name doesn't bypass the filter. QByteArray compares null and empty as equal,
        // so either would pass.
        QCOMPARE(snapshot.data("TARGETS"), QByteArray());
    }

    void eachFormatIsFetchedOnce()
    {
        QHash<QString, int> fetches;
        const auto snapshot = snapshotOf({{"text/plain", "hello"}, {"text/html", "<b>hello</b>"},
                                          {"image/png", "png"}},
                                         &fetches);
        QVERIFY(fetches.isEmpty()); // nothing is asked up front
        // Copied before the first read: the counts of 1 below hold only if the copy and the
        // original share what either has fetched.
        const ClipboardSnapshot copy = snapshot;
        QCOMPARE(snapshot.text(), QString("hello"));
        QCOMPARE(copy.text(), QString("hello"));
        QCOMPARE(snapshot.data("text/plain"), QByteArray("hello"));
        QCOMPARE(snapshot.html(), QString("<b>hello</b>"));
        QCOMPARE(copy.html(), QString("<b>hello</b>"));
        QCOMPARE(fetches.value("text/plain"), 1);
        QCOMPARE(fetches.value("text/html"), 1);
        // value() gives 0 for a missing key without inserting it, as operator[] would, so the size
        // check at the end still counts only real fetches.
        QCOMPARE(fetches.value("image/png"), 0);
        // Formats that are not offered are never asked for.
        QVERIFY(!snapshot.rtf());
        QVERIFY(!snapshot.tiff());
        QVERIFY(snapshot.fileUrls().isEmpty());
        QVERIFY(!snapshot.isMarkedSecret());
        QCOMPARE(fetches.size(), 2);
    }

    void typedReads_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<QVariant>("text");  // null: no text
        QTest::addColumn<QVariant>("html");
        QTest::addColumn<QVariant>("rtf");
        QTest::addColumn<QStringList>("files");

        const QVariant none;
        QTest::newRow("utf-8 text") << Formats{{"text/plain", "剪贴板 text"}} << QVariant("剪贴板 text") << none << none << QStringList{};
        // The explicit length 4 keeps the NUL in the data; the text must come back as three
        // characters.
        QTest::newRow("trailing NUL") << Formats{{"text/plain", QByteArray("abc\0", 4)}} << QVariant("abc") << none << none << QStringList{};
        // A valid QVariant holding an empty string: text that is offered but empty is a value, not
        // the absence of text.
        QTest::newRow("empty text") << Formats{{"text/plain", ""}} << QVariant("") << none << none << QStringList{};
        QTest::newRow("charset variant") << Formats{{"text/plain;charset=utf-8", "é"}} << QVariant("é") << none << none << QStringList{};
        QTest::newRow("uri list is not text")
            << Formats{{"text/uri-list", "file:///tmp/a%20b.txt\r\nfile:///tmp/c.png\r\n"}}
            << none << none << none << QStringList{"/tmp/a b.txt", "/tmp/c.png"};
        // Only the file line gives a path; the comment, the web and mail addresses and the blank
        // line are dropped, and %E6%96%87 decodes to one character.
        QTest::newRow("uri list: comments, other schemes, LF only")
            << Formats{{"text/uri-list", "# copied\nhttps://example.com/x\nfile:///home/u/%E6%96%87.txt\n\nmailto:a@b.c\n"}}
            << none << none << none << QStringList{"/home/u/文.txt"};
        QTest::newRow("html utf-8") << Formats{{"text/html", "<i>é</i>"}} << none << QVariant("<i>é</i>") << none << QStringList{};
        // FF FE is the little-endian byte order mark. Each ASCII character is then followed by a
        // zero byte, so the 8 characters make 18 bytes with the mark.
        QByteArray utf16("\xFF\xFE", 2);
        for (const char c : QByteArray("<p>x</p>"))
            utf16.append(c).append('\0');
        QTest::newRow("html utf-16 with BOM") << Formats{{"text/html", utf16}} << none << QVariant("<p>x</p>") << none << QStringList{};
        QTest::newRow("text/rtf") << Formats{{"text/rtf", "{\\rtf1 a}"}} << none << none << QVariant(QByteArray("{\\rtf1 a}")) << QStringList{};
        QTest::newRow("application/rtf") << Formats{{"application/rtf", "{\\rtf1 b}"}} << none << none << QVariant(QByteArray("{\\rtf1 b}")) << QStringList{};
    }

    void typedReads()
    {
        QFETCH(Formats, formats);
        QFETCH(QVariant, text);
        QFETCH(QVariant, html);
        QFETCH(QVariant, rtf);
        QFETCH(QStringList, files);
        const auto snapshot = snapshotOf(formats);

        // A failed QCOMPARE returns from the test, so the optional is dereferenced only once it is
        // known to hold a value.
        QCOMPARE(snapshot.text().has_value(), text.isValid());
        if (text.isValid())
            QCOMPARE(*snapshot.text(), text.toString());
        QCOMPARE(snapshot.html().has_value(), html.isValid());
        if (html.isValid())
            QCOMPARE(*snapshot.html(), html.toString());
        QCOMPARE(snapshot.rtf().has_value(), rtf.isValid());
        if (rtf.isValid())
            QCOMPARE(*snapshot.rtf(), rtf.toByteArray());
        QStringList paths;
        for (const QUrl &url : snapshot.fileUrls())
            paths.append(url.toLocalFile());
        QCOMPARE(paths, files);
    }

    void secretMarks_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<bool>("secret");
        QTest::newRow("plain") << Formats{{"text/plain", "pw"}} << false;
        QTest::newRow("kde hint secret") << Formats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}} << true;
        QTest::newRow("kde hint upper case") << Formats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "SECRET"}} << true;
        QTest::newRow("kde hint mixed case, padded") << Formats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", " Secret\n"}} << true;
        // The hint is compared as a whole, after trimming and ignoring case; finding "secret"
        // inside it isn't enough.
        QTest::newRow("kde hint secret inside a longer word") << Formats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secrets"}} << false;
        QTest::newRow("kde hint other value") << Formats{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "public"}} << false;
        // Here the format's presence is the mark, since its data is empty.
        QTest::newRow("concealed") << Formats{{"text/plain", "pw"}, {"org.nspasteboard.ConcealedType", ""}} << true;
        QTest::newRow("transient") << Formats{{"org.nspasteboard.TransientType", ""}} << true;
    }

    void secretMarks()
    {
        QFETCH(Formats, formats);
        QFETCH(bool, secret);
        QCOMPARE(snapshotOf(formats).isMarkedSecret(), secret);
    }

    void sourceApplication()
    {
        RunningApplication owner{"org.example.Owner", "Owner", 42, false};
        auto data = std::make_unique<QMimeData>();
        data->setText("x");
        // With no source type offered, the source application falls back to the owner.
        auto withoutSourceType = ClipboardSnapshot::fromMimeData(*data, owner);
        QCOMPARE(withoutSourceType.sourceBundleIdentifier(), std::nullopt);
        QCOMPARE(withoutSourceType.sourceApplication(), owner);

        data->setData(ClipboardSnapshot::SourceType, " com.example.Editor \n");
        auto withSourceType = ClipboardSnapshot::fromMimeData(*data, owner);
        QCOMPARE(withSourceType.sourceBundleIdentifier(), QString("com.example.Editor"));
        QCOMPARE(withSourceType.sourceApplication().value_or(RunningApplication{}).bundleIdentifier, QString("com.example.Editor"));
        QCOMPARE(withSourceType.ownerApplication(), owner);

        // Blank after trimming counts as no source, and with no owner passed there is nothing to
        // fall back on.
        data->setData(ClipboardSnapshot::SourceType, "  ");
        QCOMPARE(ClipboardSnapshot::fromMimeData(*data).sourceApplication(), std::nullopt);
    }

    void emptySnapshot()
    {
        const ClipboardSnapshot empty;
        QVERIFY(empty.formats().isEmpty());
        QVERIFY(!empty.text());
        QVERIFY(!empty.ownerApplication());
        QVERIFY(!empty.isMarkedSecret());
    }

    void fakeClipboard()
    {
        FakeClipboard clipboard;
        QSignalSpy changed(&clipboard, &Clipboard::changed);
        QCOMPARE(clipboard.changeCount(), 0);
        clipboard.setText("from elsewhere", RunningApplication{"x", "X", 7, false});
        QCOMPARE(clipboard.changeCount(), 1);
        QCOMPARE(clipboard.snapshot().text(), QString("from elsewhere"));
        QCOMPARE(clipboard.snapshot().ownerApplication().value_or(RunningApplication{}).localizedName, QString("X"));

        auto data = std::make_unique<QMimeData>();
        data->setHtml("<b>h</b>");
        data->setText("h");
        // The clipboard takes ownership, so data is null from here on and the written object is
        // read through writes.
        clipboard.setMimeData(std::move(data));
        QCOMPARE(clipboard.changeCount(), 2);
        // Only setMimeData() is recorded as a write; the earlier setText() plays another program's
        // copy, which raises the change count but isn't listed here.
        QCOMPARE(clipboard.writes.size(), 1);
        QCOMPARE(clipboard.writes.last()->html(), QString("<b>h</b>"));
        QCOMPARE(clipboard.snapshot().html(), QString("<b>h</b>"));
        QVERIFY(clipboard.snapshot().ownerApplication().value_or(RunningApplication{}).isCurrentProcess);
        QCOMPARE(changed.size(), 2);
        // One for each snapshot() call above, two after either change; one more call in this test
        // would change the number.
        QCOMPARE(clipboard.snapshots, 4);
    }

    void fakeWorkspace()
    {
        FakeWorkspace workspace;
        QSignalSpy activated(&workspace, &Workspace::applicationActivated);
        QCOMPARE(workspace.frontmostApplication(), std::nullopt);
        workspace.installed.insert("org.example.App", "示例");
        QCOMPARE(workspace.applicationName("org.example.App"), QString("示例"));
        QCOMPARE(workspace.applicationName("missing"), std::nullopt);
        const RunningApplication app{"org.example.App", "示例", 5, false};
        workspace.activate(app);
        QCOMPARE(workspace.frontmostApplication(), app);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<RunningApplication>(), app);
    }
};

// No GUI application is needed: QMimeData belongs to QtCore, and the fakes stand in for the
// desktop.
QTEST_GUILESS_MAIN(TestClipboardSnapshot)
#include "tst_clipboardsnapshot.moc"
