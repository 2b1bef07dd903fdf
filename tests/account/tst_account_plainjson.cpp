/*
 * Tests how JSON values turn into UUIDs, dates, account users and single fields, and how they are
 * written back. Where a test has a function of the same name ending in _data, Qt Test calls it for
 * the rows and then runs the test once per row. The row tests first compare whether a result
 * exists with what the row expects, and for accepted input they write the result out and compare
 * again, so reading and writing are held to each other. The tests share no changing state, so
 * their order does not matter.
 */
#include "AccountUser.h"
#include "PlainJson.h"

#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Text that does not parse gives a null document and so an empty object. A typing error in a
// literal therefore shows up as missing keys in the calling test, not as a parse error here.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Kept in upper case because that is the form ids are written in: accountUser() compares the
// written id with this constant, so its accepted rows must hold this same id, in either case.
const QString sampleId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

} // namespace

class TestPlainJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uuid_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << QJsonValue(sampleId) << true;
        QTest::newRow("lower") << QJsonValue(sampleId.toLower()) << true;
        QTest::newRow("mixed") << QJsonValue(QStringLiteral("6f9619ff-8B86-d011-B42D-00c04fc964ff")) << true;
        QTest::newRow("nil") << QJsonValue(QStringLiteral("00000000-0000-0000-0000-000000000000")) << true;
        // QUuid's own parser takes an id in braces, so this row demands a stricter check of the
        // text than handing it to QUuid.
        QTest::newRow("braces") << QJsonValue(u'{' + sampleId + u'}') << false;
        // The copy is needed because remove() edits the string in place and sampleId is const.
        QTest::newRow("no hyphens") << QJsonValue(QString(sampleId).remove(u'-')) << false;
        QTest::newRow("35 characters") << QJsonValue(sampleId.left(35)) << false;
        QTest::newRow("trailing space") << QJsonValue(sampleId + u' ') << false;
        // Separate from the space row because in Perl-style patterns a closing $ also matches
        // before a final line break, so a check built that way would let this one through.
        QTest::newRow("trailing line break") << QJsonValue(sampleId + u'\n') << false;
        QTest::newRow("not hex") << QJsonValue(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FG")) << false;
        // Still 36 characters with four hyphens, but the first hyphen sits at index 7 instead of
        // 8. Checking length and hyphen count alone would accept it.
        QTest::newRow("hyphens misplaced") << QJsonValue(QStringLiteral("6F9619F-F8B86-D011-B42D-00C04FC964FF")) << false;
        QTest::newRow("urn") << QJsonValue(QStringLiteral("urn:uuid:") + sampleId) << false;
        QTest::newRow("number") << QJsonValue(5) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }
    void uuid()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        const auto id = PlainJson::readUuid(value);
        QCOMPARE(id.has_value(), valid);
        // A mismatch has already ended the test at the comparison above, so the optional holds a
        // value here. The lower-case row must come back in capitals, which is why the input is
        // raised before comparing.
        if (valid)
            QCOMPARE(PlainJson::writeUuid(*id).toString(), value.toString().toUpper());
    }

    void date_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected"); // ISO text in UTC, empty = refused
        // Dates are counted in seconds from the start of 2001 in UTC, so 0 is that moment and
        // -86400 is one day earlier.
        QTest::newRow("zero") << QJsonValue(0) << "2001-01-01T00:00:00.000Z";
        QTest::newRow("fraction") << QJsonValue(1.5) << "2001-01-01T00:00:01.500Z";
        QTest::newRow("negative") << QJsonValue(-86400) << "2000-12-31T00:00:00.000Z";
        // 756864000 seconds are 8760 days. The 24 years from 2001 to 2025 have 8766 days, so the
        // result lies six days before 2025-01-01. The fraction .25 is exact in binary and gives
        // 250 ms.
        QTest::newRow("recent") << QJsonValue(756864000.25) << "2024-12-26T00:00:00.250Z";
        QTest::newRow("text date") << QJsonValue(QStringLiteral("2024-01-01T00:00:00Z")) << "";
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("12")) << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        // A Boolean must not pass as the number 1, which would give a date one second after the
        // start of 2001.
        QTest::newRow("Boolean") << QJsonValue(true) << "";
    }
    void date()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        const auto d = PlainJson::readDate(value);
        QCOMPARE(d.has_value(), !expected.isEmpty());
        if (!d)
            return;
        // Converted to UTC first, so the text does not depend on the time zone of the machine
        // running the test.
        QCOMPARE(d->toUTC().toString(Qt::ISODateWithMs), expected);
        QCOMPARE(PlainJson::writeDate(*d).toDouble(), value.toDouble());
    }

    // Any finite number is a date, and the number written for it reads back
    // to the same date: a far date must not make a stored list unreadable.
    void everyNumberReadsBack_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("written");
        QTest::newRow("30 million years on") << 1e15 << 1e15;
        QTest::newRow("30 million years before") << -1e15 << -1e15;
        // 9.2e15 seconds are 9.2e18 milliseconds, just under the largest signed 64-bit number,
        // about 9.22e18. Values beyond this are held at the bound: 1e300 is written back as
        // 9.2e15.
        QTest::newRow("at the bound") << 9.2e15 << 9.2e15;
        QTest::newRow("absurdly large") << 1e300 << 9.2e15;
        QTest::newRow("absurdly small") << -1e300 << -9.2e15;
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << 9.2e15;
        // Far below one millisecond, so the date is the zero point itself and the number written
        // is exactly 0.
        QTest::newRow("smallest fraction") << std::numeric_limits<double>::denorm_min() << 0.0;
    }
    void everyNumberReadsBack()
    {
        QFETCH(double, seconds);
        QFETCH(double, written);
        const auto d = PlainJson::readDate(QJsonValue(seconds));
        QVERIFY(d && d->isValid());
        const QJsonValue out = PlainJson::writeDate(*d);
        QCOMPARE(out.toDouble(), written);
        // Through JSON text, as the files and the cloud carry it.
        const QJsonArray parsed = QJsonDocument::fromJson(QJsonDocument(QJsonArray{out}).toJson()).array();
        // Both sides are optionals, so a refused value would differ from d as well. Had the number
        // become null in the text, readDate() would refuse it, as the null row of date_data()
        // shows.
        QCOMPARE(PlainJson::readDate(parsed.at(0)), d);
    }

    // A date is always written as a finite number, never as null.
    void invalidDateIsWrittenAsNumber()
    {
        // A default-constructed QDateTime is invalid. It is written as 0, so reading it back gives
        // the start of 2001 and the invalid state is not preserved.
        const QJsonValue v = PlainJson::writeDate(QDateTime());
        QVERIFY(v.isDouble());
        // JSON has no NaN or infinity and Qt writes such a double as null, which readDate()
        // refuses. One such value could then make the record around it unreadable.
        QVERIFY(std::isfinite(v.toDouble()));
        QCOMPARE(PlainJson::toCompactJson(QJsonObject{{QStringLiteral("d"), v}}), QByteArray("{\"d\":0}"));
    }

    void accountUser_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasEmail");
        QTest::newRow("complete") << QByteArray(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","phone":"13800138000","email":"a@b.cn","createdAt":10})") << true << true;
        QTest::newRow("no email") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","createdAt":10})") << true << false;
        QTest::newRow("email null") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","email":null,"createdAt":10})") << true << false;
        // The phone "1" is accepted here, so reading a record checks that the phone is text but
        // not that it looks like a phone number.
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"1","createdAt":1.25,"vip":true,"x":{}})") << true << false;
        // A missing or null e-mail means none, but one of the wrong type refuses the whole record
        // instead of being dropped.
        QTest::newRow("email a number") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","email":5,"createdAt":10})") << false << false;
        QTest::newRow("createdAt as text") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000","createdAt":"2024-01-01"})") << false << false;
        QTest::newRow("createdAt missing") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"13800138000"})") << false << false;
        QTest::newRow("id not a UUID") << QByteArray(R"({"id":"user-1","phone":"13800138000","createdAt":10})") << false << false;
        QTest::newRow("id in braces") << QByteArray(R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","phone":"13800138000","createdAt":10})") << false << false;
        QTest::newRow("phone null") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":null,"createdAt":10})") << false << false;
        QTest::newRow("phone a number") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":13800138000,"createdAt":10})") << false << false;
        QTest::newRow("not an object") << QByteArray(R"(["6F9619FF-8B86-D011-B42D-00C04FC964FF"])") << false << false;
    }
    void accountUser()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(bool, hasEmail);
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        // The array is wrapped as a value of its own, so the row holding a list reaches fromJson()
        // as a list and is refused there for its type.
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        const auto user = AccountUser::fromJson(value);
        QCOMPARE(user.has_value(), valid);
        if (!user)
            return;
        QCOMPARE(user->email.has_value(), hasEmail);
        // Written back: upper-case id, no email key without an e-mail, and equal when read again.
        const QJsonObject written = user->toJson();
        QCOMPARE(written.value(QStringLiteral("id")).toString(), sampleId);
        QCOMPARE(written.contains(QStringLiteral("email")), hasEmail);
        // The three fixed keys are id, phone and createdAt, and an e-mail makes four. The count
        // also shows that unknown keys such as vip are not carried through to the output.
        QCOMPARE(written.keys().size(), hasEmail ? 4 : 3);
        QCOMPARE(AccountUser::fromJson(written), user);
    }

    void accountUserEquality()
    {
        const auto a = AccountUser::fromJson(object(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phone":"1","createdAt":1})"));
        auto b = a;
        // Two empty optionals compare equal, so a is tested for a value first. Without that, a
        // failed parse would pass this line.
        QVERIFY(a && a == b);
        b->email = QStringLiteral("x@y.z");
        QVERIFY(a != b);
    }

    // Field readers fail as a whole and distinguish absent/null from a wrong type.
    void fieldReaders()
    {
        const QJsonObject o = object(R"({"s":"x","n":null,"b":true,"num":1,"list":["a","b"],"badList":["a",1]})");
        // One flag runs through a series of readers: they leave it true on success and set it
        // false on failure, so a caller can read several fields and test once at the end.
        bool ok = true;
        QCOMPARE(PlainJson::stringOr(o, QStringLiteral("n"), QStringLiteral("fallback"), ok), QStringLiteral("fallback"));
        QCOMPARE(PlainJson::optionalString(o, QStringLiteral("absent"), ok), std::nullopt);
        QCOMPARE(PlainJson::boolOr(o, QStringLiteral("b"), false, ok), true);
        QCOMPARE(PlainJson::stringListOr(o, QStringLiteral("list"), {}, ok), QStringList({"a", "b"}));
        QVERIFY(ok);

        QCOMPARE(PlainJson::boolOr(o, QStringLiteral("num"), false, ok), false); // a number is not a Boolean
        QVERIFY(!ok);
        // Once failed, later readers change nothing.
        QCOMPARE(PlainJson::requiredString(o, QStringLiteral("s"), ok), QString());
        QVERIFY(!ok);

        ok = true;
        // One element of the wrong type fails the whole list, so "a" is not returned as a
        // shortened result.
        PlainJson::stringListOr(o, QStringLiteral("badList"), {}, ok);
        QVERIFY(!ok);
        ok = true;
        // The same null that gave stringOr() its fallback above is a failure for a required field.
        PlainJson::requiredString(o, QStringLiteral("n"), ok);
        QVERIFY(!ok);
        ok = true;
        PlainJson::optionalString(o, QStringLiteral("num"), ok);
        QVERIFY(!ok);
    }

    void documents()
    {
        QVERIFY(!PlainJson::parseObject("<html></html>"));
        QVERIFY(!PlainJson::parseObject("[1]"));
        QVERIFY(!PlainJson::parseObject(""));
        QVERIFY(!PlainJson::parseArray("{}"));
        QCOMPARE(PlainJson::parseArray("[1,2]")->size(), 2);
        QJsonObject o;
        // An absent value adds no key at all, so the text below holds just b and no "a":null.
        PlainJson::writeOptionalString(o, QStringLiteral("a"), std::nullopt);
        PlainJson::writeOptionalString(o, QStringLiteral("b"), QStringLiteral("x"));
        QCOMPARE(PlainJson::toCompactJson(o), QByteArray("{\"b\":\"x\"}"));
    }
};

QTEST_GUILESS_MAIN(TestPlainJson)
#include "tst_account_plainjson.moc"
