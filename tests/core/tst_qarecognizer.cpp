/*
 * Pins how a typed question is matched against a Q&A list and how edits to that list change the
 * match. Two data tables fix the normalised text and the four scores: 100 for the question, 90 for
 * an alias, 70 for a keyword found in the text, 60 for containment. Normalising comes first, on
 * both sides, so most scoring rows also depend on it. The edit tests rest on separately built
 * entries having different ids. A seeded random test closes the file by holding a matcher prepared
 * once per list to a plain loop over the scores.
 */
#include "QAEntryEditing.h"
#include "QARecognizer.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

namespace {

// `|` separates the aliases and the keywords. The keyword 退款 also lies inside the alias 我要退款, so
// the alias row expecting 90 shows too that the 70 of a keyword does not hide a better rule.
QAEntry sample()
{
    return QAEntry(QStringLiteral("怎么申请退款？"), QStringLiteral("在订单页点击申请退款。"),
                   QStringLiteral("如何退款|我要退款"), QStringLiteral("退款|售后"));
}

QAEntry entry(const QString &question, const QString &aliases = {}, const QString &keywords = {},
              bool enabled = true)
{
    return QAEntry(question, QStringLiteral("答：") + question, aliases, keywords, {}, {}, enabled);
}

using Entries = QList<QAEntry>;

} // namespace

class TestQARecognizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalize_data();
    void normalize();
    void recognize_data();
    void recognize();
    void recognitionCopiesTheEntry();
    void saveReplacesInPlaceOrPutsFirst();
    void removeDropsEveryEntryWithTheId();
    void answerFollowsEdits();
    void preparedListAgreesWithEachEntrysScore();
};

void TestQARecognizer::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QLocale::Language>("locale"); // the default locale while normalising

    const QLocale::Language standard = QLocale::C;
    QTest::newRow("full-width question mark") << "怎么申请退款？" << "怎么申请退款" << standard;
    QTest::newRow("English") << "How do I  Reset my password?" << "howdoiresetmypassword" << standard;
    QTest::newRow("all white space") << " a\tb\nc\r\nd\u00A0e\u3000f\u2028g\u0085h" << "abcdefgh" << standard;
    QTest::newRow("full stop") << "好的。" << "好的" << standard;
    QTest::newRow("other punctuation stays") << "a，b,c.d！" << "a，b,c.d！" << standard;
    QTest::newRow("decomposed becomes composed") << "Cafe\u0301" << "caf\u00E9" << standard;
    // Turkish lower-cases "I" to dotless "ı"; the default mapping gives "i".
    QTest::newRow("lower case is not locale-specific") << "TITLE İ" << "titlei\u0307" << QLocale::Turkish;
    QTest::newRow("only marks") << " ？?。 " << "" << standard;
}

void TestQARecognizer::normalize()
{
    QFETCH(QString, text);
    QFETCH(QLocale::Language, locale);
    // A default-constructed QLocale is the default of this moment, so it has to be taken before
    // setDefault. The guard puts it back even when a failed comparison returns early, and later
    // rows do not inherit Turkish.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    // Without this check the Turkish row could pass under another locale and prove nothing.
    QCOMPARE(QLocale().language(), locale);
    QTEST(QARecognizer::normalize(text), "normalized");
}

void TestQARecognizer::recognize_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("matched"); // index into entries, -1 for none
    QTest::addColumn<int>("score");

    const Entries one{sample()};
    QTest::newRow("question with ASCII mark") << one << "怎么申请退款?" << 0 << 100;
    QTest::newRow("question with spaces inside") << one << " 怎么 申请\n退款 " << 0 << 100;
    QTest::newRow("alias") << one << "我要退款" << 0 << 90;
    QTest::newRow("alias with mark") << one << "如何退款？" << 0 << 90;
    QTest::newRow("keyword alone") << one << "售后" << 0 << 70;
    QTest::newRow("keyword inside a longer text") << one << "请问售后电话是多少" << 0 << 70;
    // Containment counts in both directions. Here the text is part of the question; in "question
    // inside the text" below, the normalised "hi!howdoiresetmypasswordthanks" holds the whole
    // question.
    QTest::newRow("start of the question") << one << "怎么申请" << 0 << 60;
    QTest::newRow("unrelated") << one << "今天天气怎么样" << -1 << 0;
    QTest::newRow("only blanks and marks") << one << "  ？ 。 " << -1 << 0;
    QTest::newRow("empty") << one << "" << -1 << 0;

    const Entries english{entry(QStringLiteral("How do I reset my password?"))};
    QTest::newRow("case and spaces") << english << "HOW DO I RESET MY PASSWORD ？" << 0 << 100;
    QTest::newRow("question inside the text") << english << "Hi! how do i reset my password? thanks" << 0 << 60;
    // The ASCII full stop survives normalising, unlike 。, so the texts are not equal and the row
    // drops from 100 to 60 by containment.
    QTest::newRow("punctuation is kept") << english << "how do I reset my password." << 0 << 60;

    const Entries composed{entry(QStringLiteral("caf\u00E9"), QStringLiteral("cr\u00E8me"), QStringLiteral("th\u00E9"))};
    QTest::newRow("decomposed question") << composed << "Cafe\u0301" << 0 << 100;
    QTest::newRow("decomposed alias") << composed << "cre\u0300me" << 0 << 90;
    QTest::newRow("decomposed keyword") << composed << "un the\u0301 vert" << 0 << 70;
    // Holds only because normalising composes. Left decomposed, the question would be "cafe" plus
    // U+0301, which contains "cafe" and would score 60.
    QTest::newRow("base letter is not the accented one") << composed << "cafe" << -1 << 0;

    const Entries twoExact{entry(QStringLiteral("A")), entry(QStringLiteral("a"))};
    QTest::newRow("equal scores: earliest wins") << twoExact << "a" << 0 << 100;

    // The first entry scores 60, its question 发票 being inside the text; the second scores 70 by
    // keyword. A search that stopped at the first match would give the wrong entry.
    const Entries containmentThenKeyword{entry(QStringLiteral("发票")), entry(QStringLiteral("开票"), {}, QStringLiteral("发票"))};
    QTest::newRow("later keyword beats earlier containment") << containmentThenKeyword << "怎么开发票" << 1 << 70;

    const Entries disabledExact{entry(QStringLiteral("发票"), {}, {}, false), entry(QStringLiteral("发票怎么开"))};
    QTest::newRow("disabled entry is skipped") << disabledExact << "发票" << 1 << 60;
    const Entries onlyDisabled{entry(QStringLiteral("发票"), {}, {}, false)};
    QTest::newRow("nothing enabled") << onlyDisabled << "发票" << -1 << 0;

    // Splitting at `|` leaves empty parts around the alias. An empty string is contained in every
    // text, so an empty keyword that was not dropped would score 70 for anything typed.
    const Entries emptyParts{entry(QStringLiteral("x"), QStringLiteral("|我要退款||"), QStringLiteral("||"))};
    QTest::newRow("empty alias parts ignored") << emptyParts << "我要退款" << 0 << 90;
    QTest::newRow("empty keyword parts never contained") << emptyParts << "随便" << -1 << 0;
    // These parts are not empty as written, only once normalised, so the test for emptiness has to
    // follow normalising.
    const Entries blankParts{entry(QStringLiteral("x"), QStringLiteral(" ？|。"), QStringLiteral(" | ？"))};
    QTest::newRow("parts that normalise to empty") << blankParts << "随便" << -1 << 0;

    // The question normalises to nothing. It must not count as contained in every text, yet the
    // entry stays reachable through its alias and keyword.
    const Entries emptyQuestion{entry(QStringLiteral("？？"), QStringLiteral("你好"), QStringLiteral("帮助"))};
    QTest::newRow("empty question matches by alias") << emptyQuestion << "你好" << 0 << 90;
    QTest::newRow("empty question matches by keyword") << emptyQuestion << "需要帮助" << 0 << 70;
    QTest::newRow("empty question never by containment") << emptyQuestion << "随便" << -1 << 0;
}

void TestQARecognizer::recognize()
{
    QFETCH(Entries, entries);
    QFETCH(QString, text);
    QFETCH(int, matched);
    QFETCH(int, score);

    const std::optional<QARecognition> result = QARecognizer::recognize(text, entries);
    QCOMPARE(result.has_value(), matched >= 0);
    // Rows that expect no match stop here, as -1 is no index into the list.
    if (!result)
        return;
    QCOMPARE(result->entry(), entries.at(matched));
    QCOMPARE(result->score(), score);
}

void TestQARecognizer::recognitionCopiesTheEntry()
{
    Entries entries{sample()};
    const std::optional<QARecognition> result = QARecognizer::recognize(QStringLiteral("售后"), entries);
    // Emptying the list before the result is read shows that the result does not lean on the
    // list's storage.
    entries.clear();
    QVERIFY(result);
    QCOMPARE(result->entry().question, QStringLiteral("怎么申请退款？"));
}

void TestQARecognizer::saveReplacesInPlaceOrPutsFirst()
{
    Entries entries{entry(QStringLiteral("a")), entry(QStringLiteral("b")), entry(QStringLiteral("c"))};
    QAEntry edited = entries.at(1);
    edited.answer = QStringLiteral("new");
    QAEntryEditing::save(entries, edited);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(1), edited);

    const QAEntry fresh = entry(QStringLiteral("d"));
    // An entry the list does not hold goes to the front, which moves the edited one from index 1
    // to 2.
    QAEntryEditing::save(entries, fresh);
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.first(), fresh);
    QCOMPARE(entries.at(2), edited);
}

void TestQARecognizer::removeDropsEveryEntryWithTheId()
{
    const QAEntry a = entry(QStringLiteral("a"));
    const QAEntry b = entry(QStringLiteral("b"));
    QAEntry twin = entry(QStringLiteral("twin"));
    // Same id, different question: removing `a` must take this one along, so removal cannot go by
    // content or stop at the first hit.
    twin.id = a.id;
    Entries entries{a, b, twin};

    QAEntryEditing::remove(entries, entry(QStringLiteral("not in the list")));
    QCOMPARE(entries.size(), 3);
    QAEntryEditing::remove(entries, a);
    QCOMPARE(entries, Entries{b});
}

void TestQARecognizer::answerFollowsEdits()
{
    // Removing or disabling the matched entry hands the question to the next best.
    QAEntry exact = entry(QStringLiteral("发票"));
    const QAEntry partial = entry(QStringLiteral("发票怎么开"));
    Entries entries{exact, partial};
    QCOMPARE(QARecognizer::recognize(QStringLiteral("发票"), entries)->entry(), exact);

    // Enabled, this entry scores 100 against 60 for the other. Once it is disabled the 60 wins,
    // and with the other removed as well nothing is left to match.
    exact.enabled = false;
    QAEntryEditing::save(entries, exact);
    QCOMPARE(QARecognizer::recognize(QStringLiteral("发票"), entries)->entry(), partial);

    QAEntryEditing::remove(entries, partial);
    QVERIFY(!QARecognizer::recognize(QStringLiteral("发票"), entries));
}

// The prepared list only compares; it must pick what scoring every entry in
// turn picks: the highest score, the earliest entry on a tie. Small random
// lists over a few characters make every rule meet the others, repeated
// questions, empty parts and the separator character included.
void TestQARecognizer::preparedListAgreesWithEachEntrysScore()
{
    // The fixed seed repeats the same lists on each run, so a failing round can be reproduced.
    QRandomGenerator random(7);
    const QString alphabet = QStringLiteral("ab 退款?|\uFFFF");
    const auto text = [&](int maxLength) {
        QString out;
        // bounded() leaves out its upper limit, hence the + 1: text(5) gives 0 to 5 characters,
        // empty questions and aliases among them.
        for (int i = int(random.bounded(maxLength + 1)); i > 0; --i)
            out += alphabet.at(random.bounded(int(alphabet.size())));
        return out;
    };
    for (int round = 0; round < 400; ++round) {
        Entries entries;
        for (int i = int(random.bounded(8)); i > 0; --i) {
            QAEntry e(text(5), QStringLiteral("answer %1").arg(i), text(7), text(7));
            e.enabled = random.bounded(5) != 0;
            entries.append(e);
        }
        const QARecognizer prepared(entries);
        for (int t = 0; t < 20; ++t) {
            const QString question = text(8);
            const QString normalized = QARecognizer::normalize(question);
            std::optional<QARecognition> expected;
            for (const QAEntry &e : std::as_const(entries)) {
                // The reference loop applies the two exclusions itself, empty text and disabled
                // entry, and asks for a score only when neither holds.
                const int score = normalized.isEmpty() || !e.enabled ? 0 : QARecognizer::score(normalized, e);
                // Strictly greater keeps the earliest entry on a tie, and starting from 0 keeps a
                // score of 0 from being a match. Scores of 60, 70, 70 pick the second entry.
                if (score > (expected ? expected->score() : 0))
                    expected = QARecognition(e, score);
            }
            const std::optional<QARecognition> got = prepared.recognize(question);
            QCOMPARE(got.has_value(), expected.has_value());
            if (got) {
                QCOMPARE(got->score(), expected->score());
                // Ids are compared because random entries can repeat a question and tie, and the
                // score alone would not show which one was picked.
                QCOMPARE(got->entry().id, expected->entry().id);
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestQARecognizer)
#include "tst_qarecognizer.moc"
