/*
 * Checks how clipboard entries, question-and-answer entries and the cloud's envelope are read from
 * JSON and written back, along with the raw values of a few enumerations. Most checks are driven
 * by tables: QtTest calls the slot ending in _data first, then runs its partner once for every
 * row. The clipboard codec is held against Qt's own JSON classes, so reading bytes directly must
 * accept and refuse the same documents, and writing directly must give the same bytes. Entry sizes
 * reported in advance are compared with what is really written. The slots share just constants and
 * small helpers, so none depends on another having run before it.
 */
#include "ClipboardItemCodec.h"
#include "CloudSync.h"
#include "MireloCore.h"
#include "PlainJson.h"

#include <QtTest>

namespace {

// JSON written with ' for " keeps the tables readable.
QByteArray j(const char *text)
{
    // Every apostrophe is replaced, so a value that needs a real one cannot pass through here. The
    // text also ends at its first zero byte, being a plain C string.
    return QByteArray(text).replace('\'', '"');
}

// One id in both spellings: either is accepted on reading, and the upper-case one is what must
// come out on writing.
const QByteArray upperId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const QByteArray lowerId = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// `extra` is given without a leading comma and lands after the three required keys. Passing
// 'title':'b' therefore produces a repeated key rather than replacing the first title. `id` is
// inserted unchecked, which lets rows try malformed ids.
QByteArray itemJson(const QByteArray &extra = {}, const QByteArray &id = upperId)
{
    QByteArray json = j("{'id':'") + id + j("','kind':'text','title':'a'");
    if (!extra.isEmpty())
        json += "," + extra;
    return json + "}";
}

// Gives an empty object when the bytes do not parse or hold something else, so a later contains()
// simply answers false.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Entry dates are stored as seconds from the start of 2001 in UTC, fractions allowed: 1.5 becomes
// 1500 ms after that midnight, and -86400 is the last day of 2000. The cast drops whatever is
// finer than a millisecond.
QDateTime referenceDate(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

} // namespace

class TestCoreModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumerations()
    {
        // The raw value of a section is its Chinese title, not the enumerator's name. Clip kinds
        // are the other way round: "url" is read and the Chinese word is refused.
        QCOMPARE(sidebarSectionFromRawValue(QStringLiteral("问答")), SidebarSection::questionAnswers);
        QCOMPARE(sidebarSectionFromRawValue(QStringLiteral("questionAnswers")), std::nullopt);
        QCOMPARE(clipKindFromRawValue(QStringLiteral("文本")), std::nullopt);
        QCOMPARE(clipKindFromRawValue(QStringLiteral("url")), ClipKind::url);
        QCOMPARE(clipCategoryFromRawValue(QStringLiteral("图片")), ClipCategory::image);
        QStringList titles;
        for (SidebarSection s : allSidebarSections())
            titles << rawValue(s);
        // Joining the titles fixes their order as well as their spelling, so moving a section in
        // the list fails here too.
        QCOMPARE(titles.join(u' '), QStringLiteral("剪贴板 团队 问答 计算机 下载 收藏"));
        for (ClipKind k : allClipKinds())
            QVERIFY(matches(ClipCategory::all, k));
        QVERIFY(!matches(ClipCategory::url, ClipKind::text));
        QVERIFY(matches(ClipCategory::image, ClipKind::image));
        QCOMPARE(rawValue(ClipCategory::text), title(ClipKind::text));
    }

    void constructorGivesFreshIds()
    {
        // Both entries get the same time and the same fields. The id is then the one thing left to
        // tell them apart, which shows that comparing entries takes the id into account.
        const QDateTime at = QDateTime::currentDateTimeUtc();
        const ClipboardItem a(ClipKind::text, "x", "x", std::nullopt, std::nullopt, std::nullopt, {}, "s", at);
        const ClipboardItem b(ClipKind::text, "x", "x", std::nullopt, std::nullopt, std::nullopt, {}, "s", at);
        QVERIFY(a.id() != b.id());
        QVERIFY(a != b);
        QCOMPARE(a, a);
    }

    // One entry object in, either a failure or the entry written back out.
    void readItem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("written"); // expected keys other than createdAt; empty when failing

        // What a missing or null optional key turns into when the entry is written. The keys html,
        // imagePath and rtfPath are not among them: without a value they are left out altogether
        // instead of being written as null.
        const QByteArray defaults = j("'text':'','fileURLs':[],'source':'来源未知','favorite':false,'note':'','pinned':false");
        const QByteArray head = j("{'id':'") + upperId + j("','kind':'text','title':'a',");
        QTest::newRow("minimal") << itemJson() << true << head + defaults + "}";
        QTest::newRow("lower-case id") << itemJson({}, lowerId) << true << head + defaults + "}";
        // QUuid would read an id in braces, so the entry has to be stricter than a plain QUuid
        // conversion.
        QTest::newRow("id in braces") << itemJson({}, "{" + lowerId + "}") << false << QByteArray();
        QTest::newRow("id without hyphens") << itemJson({}, "6F9619FF8B86D011B42D00C04FC964FF") << false << QByteArray();
        QTest::newRow("id as number") << QByteArray(j("{'id':5,'kind':'text','title':'a'}")) << false << QByteArray();
        QTest::newRow("kind file") << QByteArray(j("{'id':'") + upperId + j("','kind':'file','title':'a'}")) << false << QByteArray();
        QTest::newRow("title missing") << QByteArray(j("{'id':'") + upperId + j("','kind':'text'}")) << false << QByteArray();
        QTest::newRow("title null") << QByteArray(j("{'id':'") + upperId + j("','kind':'text','title':null}")) << false << QByteArray();
        QTest::newRow("date as text") << itemJson(j("'createdAt':'2024-01-01'")) << false << QByteArray();
        // Null in an optional key counts as absent, whereas a value of the wrong type, as in the
        // next row, fails the whole entry.
        QTest::newRow("text null") << itemJson(j("'text':null")) << true << head + defaults + "}";
        QTest::newRow("text number") << itemJson(j("'text':5")) << false << QByteArray();
        QTest::newRow("favorite number") << itemJson(j("'favorite':1")) << false << QByteArray();
        QTest::newRow("optionals null") << itemJson(j("'html':null,'imagePath':null,'rtfPath':null,'fileURLs':null,'source':null,'note':null,'pinned':null,'favorite':null"))
                                        << true << head + defaults + "}";
        QTest::newRow("fileURLs not strings") << itemJson(j("'fileURLs':[1]")) << false << QByteArray();
        // A path holding the literal text (UUID().uuidString) names no real file. The path is
        // dropped and the entry is kept; the next row shows that the match is case-sensitive.
        QTest::newRow("broken rtf path") << itemJson(j("'rtfPath':'/x/(UUID().uuidString).rtf'")) << true << head + defaults + "}";
        QTest::newRow("rtf path lower case marker") << itemJson(j("'rtfPath':'/x/(uuid().uuidstring).rtf'")) << true
                                                    << head + j("'rtfPath':'/x/(uuid().uuidstring).rtf',") + defaults + "}";
        // The unknown key `extra` is skipped and does not come back. createdAt is missing from the
        // expected object because the check removes it before comparing.
        QTest::newRow("every field") << QByteArray(j("{'id':'") + lowerId + j("','kind':'image','title':'图片','text':'t','imagePath':'/i.tiff','html':'<b>','rtfPath':'/r.rtf','fileURLs':['/a','/b'],'source':'S','createdAt':1.5,'favorite':true,'note':'n','pinned':true,'extra':[1]}"))
                                     << true
                                     << QByteArray(j("{'id':'") + upperId + j("','kind':'image','title':'图片','text':'t','imagePath':'/i.tiff','html':'<b>','rtfPath':'/r.rtf','fileURLs':['/a','/b'],'source':'S','favorite':true,'note':'n','pinned':true}"));
        QTest::newRow("not an object") << QByteArray("[1]") << false << QByteArray();
    }

    void readItem()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QByteArray, written);

        // An entry without createdAt takes the present moment, so the reading is enclosed between
        // two clock readings, with a millisecond of slack on either side.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The array around the value lets a row hold something other than an object: "[1]" becomes
        // [[1]], and its first element reaches fromJson as an array value to be refused.
        const std::optional<ClipboardItem> item = ClipboardItem::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(item.has_value(), ok);
        if (!ok)
            return;
        QJsonObject out = item->toJson();
        // The type is checked before the key goes, since the rows do not say what the date should
        // be.
        QVERIFY(out.value("createdAt").isDouble());
        out.remove("createdAt");
        QCOMPARE(out, object(written));
        if (!object(json).contains("createdAt")) {
            QVERIFY(item->createdAt() >= before.addMSecs(-1) && item->createdAt() <= after.addMSecs(1));
        }
        // Compact output, no line breaks.
        QVERIFY(!ClipboardItem::listToJsonBytes({*item}).contains('\n'));
    }

    // The history file and the cloud's list are read straight into the
    // entries; the outcome is the record coding's for every row above.
    void readItemFromBytes_data() { readItem_data(); }

    void readItemFromBytes()
    {
        // The `written` column is not fetched: here the expected entry comes from fromJson reading
        // the same text.
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);

        const std::optional<QList<ClipboardItem>> items = ClipboardItem::listFromJsonBytes("[" + json + "]");
        QCOMPARE(items.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(items->size(), 1);
        const std::optional<ClipboardItem> record = ClipboardItem::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
        QVERIFY(record);
        QJsonObject read = items->first().toJson();
        QJsonObject expected = record->toJson();
        // The two readings happen at different moments, so a date filled in from the clock may
        // differ between them. A date given by the row stays in the comparison.
        if (!object(json).contains("createdAt")) {
            read.remove("createdAt");
            expected.remove("createdAt");
        }
        QCOMPARE(read, expected);
        // With a single entry there is no comma, so the list is the entry plus its two brackets.
        // The size has to be right straight after reading, before any edit.
        QCOMPARE(items->first().encodedSize(), ClipboardItem::listToJsonBytes(*items).size() - 2);
    }

    // Entries are written without QJsonObject, byte for byte as it would.
    void writeItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("optionals");
        QTest::addColumn<QDateTime>("createdAt");

        const QDateTime at = referenceDate(737000000.123);
        QString controls;
        // All 32 characters from U+0000 to U+001F; starting at zero also shows that the text is
        // not cut at a null character.
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("plain") << "hello" << false << at;
        QTest::newRow("every field") << "hello" << true << at;
        QTest::newRow("escapes") << QStringLiteral("a\"b\\c/d\u007f") << true << at;
        QTest::newRow("control characters") << controls << false << at;
        // Runs of plain ASCII longer than eight units, each ended by another kind of character.
        QTest::newRow("long runs") << QStringLiteral("0123456789abcdef\"0123456789\\abcdefghi\u00e9jklmnopqrs\u001ftuvwxyz01234\u007f56789abcdef好")
                                   << false << at;
        QTest::newRow("chinese and emoji") << QStringLiteral("复制的文字 😀 é") << false << at;
        // Half of a surrogate pair has no valid UTF-8 form. These four rows, with the half alone,
        // first, last or swapped, require the same replacement bytes that Qt writes.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + "x" << false << at;
        QTest::newRow("lone low surrogate") << QString(QChar(0xde00)) << false << at;
        QTest::newRow("high surrogate last") << "x" + QString(QChar(0xd800)) << false << at;
        QTest::newRow("reversed pair") << QString(QChar(0xde00)) + QChar(0xd83d) << false << at;
        QTest::newRow("empty") << "" << false << at;
        QTest::newRow("whole second") << "t" << false << referenceDate(700000000);
        QTest::newRow("before the reference date") << "t" << false << referenceDate(-86400.5);
        QTest::newRow("reference date") << "t" << false << referenceDate(0);
        QTest::newRow("invalid date") << "t" << false << QDateTime();
    }

    void writeItem()
    {
        QFETCH(QString, text);
        QFETCH(bool, optionals);
        QFETCH(QDateTime, createdAt);

        // With `optionals` set, the row's text goes through nearly every string field, so its
        // escapes are tried in the image path, HTML, file list, source and note, not just in title
        // and text.
        ClipboardItem item(ClipKind::url, text, text, optionals ? std::optional(text) : std::nullopt,
                           optionals ? std::optional("<b>" + text + "</b>") : std::nullopt,
                           optionals ? std::optional(QStringLiteral("/r.rtf")) : std::nullopt,
                           optionals ? QStringList{text, "/b"} : QStringList(), "源 " + text, createdAt, optionals,
                           optionals ? text : QString(), optionals);
        // Two entries, so that the separating comma is written as well.
        const QList<ClipboardItem> items{item, item};
        const QByteArray bytes = ClipboardItem::listToJsonBytes(items);
        QCOMPARE(bytes, QJsonDocument(ClipboardItem::listToJson(items)).toJson(QJsonDocument::Compact));
        // Two entries plus '[', ',' and ']': if one entry takes 200 bytes, the list takes 403.
        QCOMPARE(bytes.size(), 2 * item.encodedSize() + 3);
        // The envelope has to wrap exactly the list's bytes, with no spaces or other keys around
        // them.
        QCOMPARE(CloudSync::envelope(items), "{\"items\":" + bytes + "}");
        const std::optional<QList<ClipboardItem>> back = ClipboardItem::listFromJsonBytes(bytes);
        QVERIFY(back);
        QCOMPARE(back->first().toJson(), item.toJson());
        QCOMPARE(back->first().encodedSize(), item.encodedSize());
    }

    void encodedSizeFollowsEdits()
    {
        ClipboardItem item(ClipKind::text, "t", "t", std::nullopt, std::nullopt, std::nullopt);
        // Measures the entry by really writing it, less the two brackets, so a size remembered
        // from before an edit would show up as a difference.
        auto written = [&] { return ClipboardItem::listToJsonBytes({item}).size() - 2; };
        // Eight characters that take 19 bytes: four Chinese ones at three bytes each, a space, and
        // two bytes each for the escaped quotes and the line break. Counting characters would give
        // the wrong size.
        item.setNote(QStringLiteral("一条 \"备注\"\n"));
        QCOMPARE(item.encodedSize(), written());
        // `true` is one byte shorter than `false`, so the two flags together shrink the entry by
        // two bytes.
        item.setFavorite(true);
        item.setPinned(true);
        QCOMPARE(item.encodedSize(), written());
        // Going back must shrink the size again. `pinned` stays set, so this is not merely the
        // starting state.
        item.setNote(QString());
        item.setFavorite(false);
        QCOMPARE(item.encodedSize(), written());
    }

    // Whole documents: read straight, with the outcome QJsonDocument gives.
    void readDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: fails as a whole
        QTest::addColumn<QString>("title"); // of the first entry

        const QByteArray one = itemJson();
        // Brackets nested 2000 deep, beyond what QJsonDocument accepts. The row using it puts them
        // under an unknown key, so the depth limit has to hold for values that are skipped as
        // well.
        const QByteArray deep = QByteArray(2000, '[') + QByteArray(2000, ']');
        QTest::newRow("white space around") << " \r\n\t[ " + one + " ] \n" << 1 << "a";
        QTest::newRow("byte-order mark") << "\xef\xbb\xbf[" + one + "]" << 1 << "a";
        QTest::newRow("text after the array") << "[" + one + "] x" << -1 << "";
        QTest::newRow("second array") << "[" + one + "][]" << -1 << "";
        // The three bytes removed are a"} so the text stops right after the opening quote of the
        // title.
        QTest::newRow("cut short") << "[" + one.chopped(3) << -1 << "";
        QTest::newRow("cut inside a string") << QByteArray("[{\"id\":\"6F96") << -1 << "";
        QTest::newRow("trailing comma") << "[" + one + ",]" << -1 << "";
        // The title appears three times here: 'a' from itemJson, then 5, then 'b'. The number in
        // the middle would fail an entry on its own, so types may be judged only by the last
        // value.
        QTest::newRow("repeated key, the last counts") << itemJson(j("'title':5,'title':'b'")).prepend('[').append(']') << 1 << "b";
        QTest::newRow("unknown keys of every kind") << itemJson(j("'x':{'a':[1,{'b':null}],'c':true},'y':-1.5e-3,'z':[]")).prepend('[').append(']') << 1 << "a";
        QTest::newRow("escaped pair and letters") << itemJson(j("'title':'\\ud83d\\ude00\\u00e9\\/'")).prepend('[').append(']') << 1 << QStringLiteral("😀é/");
        // An escaped lone surrogate is kept as it is, while the same surrogate as raw UTF-8 bytes,
        // four rows down, fails the document.
        QTest::newRow("escaped lone surrogate") << itemJson(j("'title':'\\ud800'")).prepend('[').append(']') << 1 << QString(QChar(0xd800));
        QTest::newRow("raw tab in a string") << itemJson("\"title\":\"a\tb\"").prepend('[').append(']') << 1 << "a\tb";
        QTest::newRow("invalid UTF-8") << itemJson("\"title\":\"\xff\"").prepend('[').append(']') << -1 << "";
        // C0 AF is a two-byte spelling of '/', which UTF-8 allows only in its one-byte form.
        QTest::newRow("overlong UTF-8") << itemJson("\"title\":\"\xc0\xaf\"").prepend('[').append(']') << -1 << "";
        QTest::newRow("surrogate in UTF-8") << itemJson("\"title\":\"\xed\xa0\x80\"").prepend('[').append(']') << -1 << "";
        // The first two bytes of a three-byte character. The closing quote that follows must not
        // be taken for the third byte.
        QTest::newRow("UTF-8 cut at the quote") << itemJson("\"title\":\"\xe7\x94\"").prepend('[').append(']') << -1 << "";
        QTest::newRow("four-byte UTF-8") << itemJson("\"title\":\"\xf0\x9f\x98\x80\"").prepend('[').append(']') << 1 << QStringLiteral("😀");
        QTest::newRow("bad escape digits") << itemJson(j("'title':'\\u12g4'")).prepend('[').append(']') << -1 << "";
        QTest::newRow("leading zero") << itemJson(j("'createdAt':01")).prepend('[').append(']') << -1 << "";
        // 1e400 is beyond the largest double, about 1.8e308. It is refused instead of becoming
        // infinity.
        QTest::newRow("number too large") << itemJson(j("'createdAt':1e400")).prepend('[').append(']') << -1 << "";
        QTest::newRow("exponent") << itemJson(j("'createdAt':7E8")).prepend('[').append(']') << 1 << "a";
        QTest::newRow("misspelt literal") << itemJson(j("'favorite':ture")).prepend('[').append(']') << -1 << "";
        QTest::newRow("nested too deep") << "[" + itemJson("\"x\":" + deep) + "]" << -1 << "";
        QTest::newRow("an entry that is not an object") << "[" + one + ",\"x\"]" << -1 << "";
    }

    void readDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(QString, title);

        const std::optional<QList<ClipboardItem>> items = ClipboardItem::listFromJsonBytes(json);
        // A failed reading counts as -1, which keeps it apart from a list that was read and is
        // empty.
        QCOMPARE(items ? int(items->size()) : -1, count);
        if (items && count > 0)
            QCOMPARE(items->first().title(), title);
        // QJsonDocument reads the same.
        QJsonParseError error;
        // The same bytes take the longer way through QJsonDocument and listFromJson. Both ways are
        // held to one expected count, so a row cannot record a difference between them.
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        const auto viaQt = error.error == QJsonParseError::NoError && document.isArray()
            ? ClipboardItem::listFromJson(document.array())
            : std::nullopt;
        QCOMPARE(viaQt ? int(viaQt->size()) : -1, count);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << QByteArray("0") << 0.0;
        QTest::newRow("fraction") << QByteArray("1.5") << 1.5;
        QTest::newRow("integer") << QByteArray("700000000") << 700000000.0;
        QTest::newRow("negative") << QByteArray("-86400") << -86400.0;
    }

    // The title is written once more from the text's bytes only when it is the text.
    void writeTitleBesideText_data()
    {
        // The prefix rows guard against a comparison that stops at the shorter of the two strings:
        // the title's bytes may be reused only if both length and content agree.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("another title") << QStringLiteral("标题") << QStringLiteral("正文 \"x\"\n");
        QTest::newRow("title a prefix of the text") << QStringLiteral("正文") << QStringLiteral("正文 \"x\"\n");
        QTest::newRow("text a prefix of the title") << QStringLiteral("正文 \"x\"\n") << QStringLiteral("正文");
        QTest::newRow("empty text") << QStringLiteral("图片") << QString();
        // Equal, but two strings (as read from two places).
        QTest::newRow("equal copies") << QStringLiteral("a\tb 好") << QString::fromUtf8("a\tb 好");
    }
    void writeTitleBesideText()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        const ClipboardItem item(ClipKind::text, title, text, std::nullopt, std::nullopt, std::nullopt);
        const QByteArray bytes = ClipboardItem::listToJsonBytes({item});
        QCOMPARE(bytes, QJsonDocument(ClipboardItem::listToJson({item})).toJson(QJsonDocument::Compact));
        QCOMPARE(bytes.size(), item.encodedSize() + 2);
        QBuffer file;
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writing to a device must give the same bytes as building the list in memory, including
        // for a title taken from the text.
        QVERIFY(ClipboardItemCodec::writeList(file, {item}));
        QCOMPARE(file.data(), bytes);
    }

    void dates()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, seconds);
        // The number is read into a date and then written again, so a slip in the reference date
        // or the unit shows in one of the two comparisons below.
        const auto item = ClipboardItem::fromJson(object(itemJson(j("'createdAt':") + value)));
        QVERIFY(item);
        QCOMPARE(item->createdAt(), referenceDate(seconds));
        QCOMPARE(item->toJson().value("createdAt").toDouble(), seconds);
    }

    void invalidDateIsWrittenAsANumber()
    {
        const ClipboardItem item(ClipKind::text, "a", "a", std::nullopt, std::nullopt, std::nullopt, {}, "s", QDateTime());
        const QByteArray bytes = ClipboardItem::listToJsonBytes({item});
        // None of this entry's strings contains the letters "null", so finding them would mean
        // that some value was written as JSON null.
        QVERIFY2(!bytes.contains("null"), bytes.constData());
        QVERIFY(ClipboardItem::listFromJsonBytes(bytes));
    }

    void readLists_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: fails as a whole

        // Each entry is followed by a comma. The good list chops off the last one; the list with a
        // bad entry needs it before its final element.
        QByteArray hundred;
        for (int i = 0; i < 100; ++i)
            hundred += itemJson({}, QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()) + ",";
        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("hundred good") << "[" + hundred.chopped(1) + "]" << 100;
        // A list is read whole or not at all: one entry of an unknown kind discards the hundred
        // good ones instead of being skipped.
        QTest::newRow("one bad among hundred") << "[" + hundred + j("{'id':'") + upperId + j("','kind':'file','title':'a'}]") << -1;
        QTest::newRow("object") << itemJson() << -1;
        QTest::newRow("not json") << QByteArray("[{") << -1;
        // No bytes at all is a failure, not an empty history, which would be "[]".
        QTest::newRow("empty file") << QByteArray() << -1;
    }

    void readLists()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const auto items = ClipboardItem::listFromJsonBytes(json);
        QCOMPARE(items ? int(items->size()) : -1, count);
    }

    void readQAEntries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // `note` and `enabled` are left for the rows to add, so each refused row differs from a
        // complete entry in just one of them.
        const QByteArray full = j("'id':'") + lowerId + j("','question':'q','answer':'a','aliases':'x|y','keywords':'k','category':'c'");
        QTest::newRow("all keys") << "{" + full + j(",'note':'n','enabled':false}") << true;
        // Stricter than clipboard entries: there a missing note becomes an empty one, here it
        // fails the entry.
        QTest::newRow("note missing") << "{" + full + j(",'enabled':true}") << false;
        QTest::newRow("enabled null") << "{" + full + j(",'note':'','enabled':null}") << false;
        QTest::newRow("enabled text") << "{" + full + j(",'note':'','enabled':'true'}") << false;
    }

    void readQAEntries()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto entries = QAEntry::listFromJsonBytes("[" + json + "]");
        QCOMPARE(entries.has_value(), ok);
        if (!ok)
            return;
        const QAEntry &e = entries->at(0);
        QCOMPARE(e.aliases, QStringLiteral("x|y"));
        // The one accepted row sets enabled to false, so this shows that the value was read and
        // not filled in as true.
        QVERIFY(!e.enabled);
        // Written back with all eight keys and the id in upper case.
        const QJsonObject out = e.toJson();
        QCOMPARE(out.size(), 8);
        QCOMPARE(out.value("id").toString(), QString::fromLatin1(upperId));
        QCOMPARE(QAEntry::fromJson(out), e);
    }

    void cloudEnvelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: refused
        QTest::newRow("empty list") << QByteArray(j("{'items':[]}")) << 0;
        // Both entries carry the same id. Decoding neither refuses nor merges duplicates.
        QTest::newRow("two and other keys") << "{\"more\":1,\"items\":[" + itemJson() + "," + itemJson() + "]}" << 2;
        QTest::newRow("second lacks title") << "{\"items\":[" + itemJson() + j(",{'id':'") + upperId + j("','kind':'text'}]}") << -1;
        // A body without a list must not pass for an empty one, though QJsonValue::toArray would
        // give an empty array in both this case and the next.
        QTest::newRow("no items") << QByteArray("{}") << -1;
        QTest::newRow("items null") << QByteArray(j("{'items':null}")) << -1;
        QTest::newRow("html page") << QByteArray("<html><body>502</body></html>") << -1;
        QTest::newRow("array") << QByteArray("[]") << -1;
        // The first list holds an entry without any required key. It does not fail the body,
        // because the later `items` takes its place.
        QTest::newRow("items twice, the last counts") << "{\"items\":[{}],\"items\":[" + itemJson() + "]}" << 1;
        QTest::newRow("items an object") << QByteArray(j("{'items':{}}")) << -1;
        QTest::newRow("text after the object") << QByteArray(j("{'items':[]} {}")) << -1;
    }

    void cloudEnvelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const auto items = CloudSync::decodeEnvelope(body);
        QCOMPARE(items ? int(items->size()) : -1, count);
    }

    // Of 520 entries the first 500 are sent, in order: the title at index 499 is "499", so the 20
    // at the end of the list are the ones left out.
    void envelopeCarriesAtMost500()
    {
        QList<ClipboardItem> items;
        for (int i = 0; i < 520; ++i)
            items.append(ClipboardItem(ClipKind::text, QString::number(i), QString::number(i), std::nullopt, std::nullopt, std::nullopt));
        const QJsonObject body = QJsonDocument::fromJson(CloudSync::envelope(items)).object();
        QCOMPARE(body.keys(), QStringList{"items"});
        const QJsonArray sent = body.value("items").toArray();
        QCOMPARE(sent.size(), 500);
        QCOMPARE(sent.at(499).toObject().value("title").toString(), QStringLiteral("499"));
    }
};

// Runs with a QCoreApplication, so no display is needed; nothing here touches a clipboard or a
// window.
QTEST_GUILESS_MAIN(TestCoreModel)
#include "tst_core_model.moc"
