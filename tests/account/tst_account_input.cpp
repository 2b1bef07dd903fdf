/*
 * Checks with tables of inputs how phone numbers, e-mail addresses and SMS codes are normalized or
 * refused, and how visible characters are counted and texts compared. A function ending in _data
 * fills a table, and Qt Test runs the test of the same name once per row. Columns are fetched by
 * name and type, so addColumn and QFETCH have to agree. The tests share no state, so a new case
 * usually needs just a row.
 */
#include "AccountInput.h"
#include "UnicodeText.h"

#include <QtTest>

using OptString = std::optional<QString>;
// Makes the type known to Qt's meta-type system, through which the test table stores its column
// values.
Q_DECLARE_METATYPE(OptString)

class TestAccountInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizePhone_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<OptString>("expected");
        const OptString n = QStringLiteral("13800138000");
        QTest::newRow("bare") << "13800138000" << n;
        QTest::newRow("spaces and hyphens") << " 138 0013-8000 " << n;
        QTest::newRow("+86 with spaces") << "+86 138 0013 8000" << n;
        QTest::newRow("+86 hyphens newline") << "+86-138-0013-8000\n" << n;
        // Dropping the 86 from these 13 digits leaves the 11 of a bare number.
        QTest::newRow("86 prefix, 13 chars") << "8613800138000" << n;
        // Both prefixes go: +86 first, then the 86 in front of the remaining 11 digits.
        QTest::newRow("+86 then 86") << "+868613800138000" << n;
        QTest::newRow("ideographic space, no-break space") << QString::fromUtf8("138\u30000013\u00a08000") << n;
        // The leading 86 is no country prefix here: without it only 9 digits would remain.
        QTest::newRow("11 chars beginning 86") << "86138001380" << OptString();
        // Spaces and hyphens are dropped, but other punctuation makes the number invalid.
        QTest::newRow("brackets") << "(138)00138000" << OptString();
        QTest::newRow("second digit 0") << "10800138000" << OptString();
        QTest::newRow("second digit 1") << "11800138000" << OptString();
        QTest::newRow("second digit 2") << "12800138000" << OptString();
        QTest::newRow("10 digits") << "1380013800" << OptString();
        QTest::newRow("12 digits") << "138001380001" << OptString();
        // Full-width digits are refused here, although smsCode_data() accepts them in a code.
        QTest::newRow("full-width digits") << QString::fromUtf8("１３８００１３８０００") << OptString();
        QTest::newRow("trailing letter") << "13800138000x" << OptString();
        QTest::newRow("empty") << "" << OptString();
    }
    void normalizePhone()
    {
        QFETCH(QString, input);
        QFETCH(OptString, expected);
        // Compares optionals, so refused input must give nullopt; an empty string would fail.
        QCOMPARE(AccountInput::normalizePhone(input), expected);
    }

    void normalizeEmail_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<OptString>("expected");
        QTest::newRow("capitals and spaces") << "  User@Example.COM  " << OptString(QStringLiteral("user@example.com"));
        QTest::newRow("trailing line break") << "a@b.cn\n" << OptString(QStringLiteral("a@b.cn"));
        // Lower-casing must go beyond ASCII letters.
        QTest::newRow("non-ASCII lower-cased") << QString::fromUtf8("ÄÖ@Example.com") << OptString(QString::fromUtf8("äö@example.com"));
        QTest::newRow("no dot after @") << "a@b" << OptString();
        // A dot counts only in the part after the @.
        QTest::newRow("dot only before @") << "a.b@c" << OptString();
        // Space at the ends is trimmed, but space inside refuses the address; it is not removed as
        // in a phone number.
        QTest::newRow("space inside") << "a b@c.d" << OptString();
        QTest::newRow("ideographic space inside") << QString::fromUtf8("a@b\u3000x.cn") << OptString();
        QTest::newRow("two @") << "a@@b.c" << OptString();
        QTest::newRow("nothing before @") << "@b.c" << OptString();
        QTest::newRow("only spaces") << "   " << OptString();
    }
    void normalizeEmail()
    {
        QFETCH(QString, input);
        QFETCH(OptString, expected);
        QCOMPARE(AccountInput::normalizeEmail(input), expected);
    }

    // A code is exactly six decimal digits of any script, with nothing trimmed.
    void smsCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ASCII") << "123456" << true;
        QTest::newRow("full-width") << QString::fromUtf8("１２３４５６") << true;
        QTest::newRow("Arabic-Indic") << QString::fromUtf8("١٢٣٤٥٦") << true;
        QTest::newRow("leading space") << " 123456" << false;
        QTest::newRow("trailing space") << "123456 " << false;
        // A pattern ending in $ could let this through, since $ also matches before a final line
        // break.
        QTest::newRow("trailing line break") << "123456\n" << false;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("letter") << "12a456" << false;
        QTest::newRow("empty") << "" << false;
    }
    void smsCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(AccountInput::isSmsCode(code), valid);
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("ASCII") << "abcdef" << 6;
        QTest::newRow("Chinese") << QString::fromUtf8("密码密码密") << 5;
        // Five letters, each followed by a combining accent: 10 UTF-16 units, but 5 characters as
        // a reader sees them.
        QTest::newRow("decomposed accents") << QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301") << 5;
        // Two code points, or four UTF-16 units, that show as one character.
        QTest::newRow("emoji with skin tone") << QString::fromUtf8("👍🏽") << 1;
        QTest::newRow("empty") << "" << 0;
    }
    void characters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(UnicodeText::graphemeCount(text), count);
    }

    void canonicalEquivalence()
    {
        // The same word with a precomposed é and with e plus a combining accent: different code
        // points, canonically equivalent.
        QVERIFY(AccountInput::sameText(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301")));
        // Equivalence must not go as far as ignoring case.
        QVERIFY(!AccountInput::sameText(QStringLiteral("secret"), QStringLiteral("Secret")));
    }
};

QTEST_GUILESS_MAIN(TestAccountInput)
#include "tst_account_input.moc"
