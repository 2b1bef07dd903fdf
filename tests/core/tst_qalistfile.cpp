// Reading a stored Q&A list only as far as its bounds, and writing a list
// back with the entries that were left in the file.
#include "QAListFile.h"

#include <QBuffer>
#include <QtTest>

namespace {

// An entry with id `n`, asking "问题<n>" unless told otherwise.
QAEntry numbered(int n, const QString &question = QString())
{
    return QAEntry(question.isEmpty() ? QStringLiteral("问题%1").arg(n) : question, QStringLiteral("答案"), {}, {}, {},
                   {}, true, QUuid(quint32(n), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0));
}

// The same in its stored form.
QByteArray entry(int n, const QString &question = QString())
{
    return QAEntry::listToJsonBytes({numbered(n, question)}).chopped(1).mid(1);
}

QByteArray list(const QList<QByteArray> &entries, const QByteArray &separator = ",")
{
    return '[' + entries.join(separator) + ']';
}

QStringList questions(const QList<QAEntry> &entries)
{
    QStringList out;
    for (const QAEntry &e : entries)
        out << e.question;
    return out;
}

std::optional<QAListFile::Read> readBytes(const QByteArray &bytes, qsizetype maxEntries, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QAListFile::read(buffer, maxEntries, maxBytes);
}

QByteArray restOf(const QByteArray &file, const QAListFile::Rest &rest)
{
    return file.mid(rest.begin, rest.end - rest.begin);
}

} // namespace

class TestQAListFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<int>("left");
        QTest::addColumn<QByteArray>("rest"); // the bytes left in the file

        const QByteArray e1 = entry(1), e2 = entry(2), e3 = entry(3);
        const QByteArray three = list({e1, e2, e3});
        const qint64 wide = 1 << 20;
        const QStringList first2{"问题1", "问题2"};

        QTest::newRow("within the bounds") << three << 3 << wide << true << QStringList{"问题1", "问题2", "问题3"}
                                           << 0 << QByteArray();
        QTest::newRow("empty list") << QByteArray(" [ ]\n") << 3 << wide << true << QStringList{} << 0 << QByteArray();
        QTest::newRow("past the entry bound") << three << 2 << wide << true << first2 << 1 << e3;
        // Each entry loaded ends inside the byte bound; the second does not.
        QTest::newRow("past the byte bound") << three << 5 << qint64(1 + e1.size() + e2.size()) << true
                                             << QStringList{"问题1"} << 2 << e2 + ',' + e3;
        QTest::newRow("first entry past the byte bound") << three << 5 << qint64(10) << true << QStringList{} << 3
                                                         << e1 + ',' + e2 + ',' + e3;
        // Layout and strings full of JSON's own characters are left as they are.
        const QByteArray odd = entry(4, QStringLiteral("引号\"，括号]}[{，逗号, 反斜杠\\"));
        QTest::newRow("rest kept as written") << "\n[\n  " + e1 + ",\n  " + e2 + " ,\n\t" + odd + "\n]\n" << 1 << wide
                                              << true << QStringList{"问题1"} << 2 << "\n  " + e2 + " ,\n\t" + odd + "\n";
        // As an editor may save it; the bytes left are where they are in the file.
        const QByteArray mark("\xEF\xBB\xBF");
        QTest::newRow("after a byte order mark") << mark + three << 3 << wide << true
                                                 << QStringList{"问题1", "问题2", "问题3"} << 0 << QByteArray();
        QTest::newRow("after a byte order mark, past the entry bound") << mark + three << 2 << wide << true << first2
                                                                       << 1 << e3;
        // Thousands of entries past the bounds, more than are judged at a time.
        QList<QByteArray> many;
        for (int n = 1; many.size() < 30000; ++n)
            many.append(entry(n));
        QTest::newRow("a long rest") << list(many) << 1 << wide << true << QStringList{"问题1"} << int(many.size() - 1)
                                     << many.mid(1).join(',');

        const auto broken = [&](const char *name, const QByteArray &file, qint64 maxBytes = 1 << 20) {
            QTest::newRow(name) << file << 2 << maxBytes << false << QStringList{} << 0 << QByteArray();
        };
        broken("a loaded entry that is no entry", list({e1, "{\"x\":1}", e3}));
        // The entries past the bounds are judged as the loaded ones are: whether
        // a file loads does not change once edits bring it within the bounds.
        broken("a rest that is no entry", list({e1, e2, "{\"x\":[1,2]}", "7"}));
        QByteArray noNote = e3;
        noNote.replace("\"note\":\"\",", "");
        broken("a rest entry without a key", list({e1, e2, noNote}));
        broken("first entry past the byte bound, a later one no entry", list({e1, e2, "[]"}), 10);
        broken("a long rest whose last entry is no entry", list(many + QList<QByteArray>{"{}"}));
        broken("rest cut short inside a string", "[" + e1 + "," + e2 + ",{\"question\":\"abc");
        broken("rest without the closing bracket", "[" + e1 + "," + e2 + "," + e3);
        broken("mismatched brackets in the rest", list({e1, e2, "{]}"}));
        broken("comma before the end", list({e1, e2, e3}).chopped(1) + ",]");
        broken("empty place in the array", list({e1, e2, "", e3}));
        broken("text after the array", three + " x");
        broken("no array", "{\"question\":\"q\"}");
        broken("empty file", QByteArray());
        broken("a byte order mark cut short", "\xEF\xBB" + three);
        broken("a byte order mark after a blank", " \xEF\xBB\xBF" + three);
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, maxEntries);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, readable);
        QFETCH(QStringList, loaded);
        QFETCH(int, left);
        QFETCH(QByteArray, rest);

        const std::optional<QAListFile::Read> read = readBytes(file, maxEntries, maxBytes);
        QCOMPARE(read.has_value(), readable);
        if (!read)
            return;
        QCOMPARE(questions(read->entries), loaded);
        QCOMPARE(read->rest.has_value(), left > 0);
        if (!read->rest)
            return;
        QCOMPARE(read->rest->count, left);
        QCOMPARE(read->rest->fileSize, file.size());
        QCOMPARE(restOf(file, *read->rest), rest);
    }

    // A list written with the rest is the list followed by the rest's bytes,
    // and reads back as the same split.
    void writingKeepsTheRest_data()
    {
        QTest::addColumn<QList<QAEntry>>("entries");
        QTest::newRow("entries") << QList<QAEntry>{QAEntry(QStringLiteral("新问题"), QStringLiteral("新答案")),
                                                   QAEntry(QStringLiteral("另一个"), QString())};
        QTest::newRow("no entries") << QList<QAEntry>{};
    }
    void writingKeepsTheRest()
    {
        QFETCH(QList<QAEntry>, entries);
        const QByteArray file = "[\n" + entry(1) + ",\n" + entry(2) + ",\n" + entry(3, QStringLiteral("a]b")) + "\n]";
        const std::optional<QAListFile::Read> read = readBytes(file, 1, 1 << 20);
        QVERIFY(read && read->rest);
        const QByteArray rest = restOf(file, *read->rest);

        QBuffer source;
        source.setData(file);
        source.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const std::optional<QAListFile::Rest> written =
            QAListFile::write(out, QAEntry::listToJsonBytes(entries), source, *read->rest);
        QVERIFY(written);
        const QByteArray bytes = out.data();
        QCOMPARE(written->count, 2);
        QCOMPARE(written->fileSize, bytes.size());
        QCOMPARE(restOf(bytes, *written), rest);
        QVERIFY(bytes.endsWith(QByteArray(rest + ']')));

        const std::optional<QList<QAEntry>> whole = QAEntry::listFromJsonBytes(bytes);
        QVERIFY(whole);
        QCOMPARE(whole->mid(0, entries.size()), entries);
        QCOMPARE(questions(whole->mid(entries.size())), (QStringList{"问题2", "a]b"}));

        // What was written is split again where the rest begins.
        const std::optional<QAListFile::Read> again = readBytes(bytes, entries.size(), 1 << 20);
        QVERIFY(again);
        QCOMPARE(again->entries, entries);
        QVERIFY(again->rest);
        QCOMPARE(restOf(bytes, *again->rest), rest);
    }

    // A list written with the entries of a whole file that are not its own:
    // each entry of the list stands for the entry of the file with its id and
    // the content it had when last read or written, or for the one entry with
    // its id of a file that held the id once and still does; one that keeps
    // an id it did not stand for takes over the first other entry with it.
    // Every other entry follows the list, in the file's order, once, as it
    // is, whatever its id. A file that is no list gives nothing. What was
    // written says where they lie, so the next save copies them as they are.
    void carryingOver_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QList<QAEntry>>("entries");
        QTest::addColumn<QList<QAEntry>>("known"); // the list when last read or written
        QTest::addColumn<QList<int>>("restIds");   // ids of the entries that file held past the list
        QTest::addColumn<QStringList>("carried");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<bool>("writtenAgain"); // once an id taken for the only one turned out repeated
        const QList<QAEntry> one{QAEntry(QStringLiteral("新问题"), QStringLiteral("新答案"))};
        const QByteArray file = list({entry(1), entry(2), entry(3, QStringLiteral("a]b"))});
        const auto row = [](const char *name, const QByteArray &source, const QList<QAEntry> &entries,
                            const QList<QAEntry> &known, const QList<int> &restIds, const QStringList &carried,
                            bool writtenAgain = false) {
            QTest::newRow(name) << source << entries << known << restIds << carried << true << writtenAgain;
        };
        row("those not known, in order", file, one, {numbered(1)}, {}, {"问题2", "a]b"});
        row("into an empty list", file, {}, {numbered(2)}, {}, {"问题1", "a]b"});
        row("none to carry", file, one, {numbered(1), numbered(2), numbered(3, QStringLiteral("a]b"))}, {}, {});
        row("none to carry, into an empty list", file, {},
            {numbered(1), numbered(2), numbered(3, QStringLiteral("a]b"))}, {}, {});
        row("an id twice", list({entry(1), entry(2), entry(2, QStringLiteral("再一次")), entry(4)}), one, {}, {},
            {"问题1", "问题2", "再一次", "问题4"});
        row("an entry written twice", list({entry(1), entry(1)}), one, {}, {}, {"问题1", "问题1"});
        // The file's order does not tell which entry with an id the list's is.
        row("a known id twice: the entry as known is the list's",
            list({entry(2, QStringLiteral("再一次")), entry(1), entry(2)}), one, {numbered(2)}, {},
            {"再一次", "问题1"}, true);
        row("known twice, three times in the file",
            list({entry(2, QStringLiteral("第三")), entry(1), entry(2, QStringLiteral("第二")), entry(2)}), one,
            {numbered(2), numbered(2, QStringLiteral("第二"))}, {}, {"第三", "问题1"});
        row("known more often than in the file", list({entry(1), entry(2)}), one,
            {numbered(1), numbered(1, QStringLiteral("别的"))}, {}, {"问题2"});
        // How the file writes an entry does not matter.
        QByteArray escaped = entry(1);
        escaped.replace("问题", "\\u95ee\\u9898").replace(",", " ,\n  ");
        row("a known entry written otherwise", list({escaped, entry(1, QStringLiteral("另一个"))}), one,
            {numbered(1)}, {1}, {"另一个"});
        row("a known entry gone, one with its id that was past the list kept",
            list({entry(2), entry(1, QStringLiteral("另一个"))}), one, {numbered(1)}, {1}, {"问题2", "另一个"});
        const QList<QAEntry> pair{numbered(1), numbered(1, QStringLiteral("第二"))};
        row("a new entry with the id of two known",
            list({entry(1, QStringLiteral("新的")), entry(1), entry(1, QStringLiteral("第二")), entry(2)}), pair, pair,
            {}, {"新的", "问题2"});
        // Its id the file's only one before and after: the entry known, changed elsewhere.
        row("the one entry of an id changed", list({entry(1, QStringLiteral("改过")), entry(2)}), one,
            {numbered(1)}, {}, {"问题2"});
        row("the one entry of an id changed, deleted here", list({entry(1, QStringLiteral("改过")), entry(2)}), {},
            {numbered(1)}, {}, {"问题2"});
        row("the one entry of an id changed, its id past the list too",
            list({entry(1, QStringLiteral("改过")), entry(2), entry(1, QStringLiteral("另一个"))}), one,
            {numbered(1)}, {1}, {"改过", "问题2", "另一个"});
        row("the one entry of an id changed, then copied as it was",
            list({entry(1, QStringLiteral("改过")), entry(2), entry(1)}), one, {numbered(1)}, {}, {"改过", "问题2"},
            true);
        row("an unknown id the list keeps", list({entry(5), entry(1), entry(5, QStringLiteral("又一个"))}),
            {numbered(5, QStringLiteral("导入的"))}, {}, {}, {"问题1", "又一个"});
        row("after a byte order mark, over lines", "\xEF\xBB\xBF \n[\n  " + entry(1) + " ,\n\t" + entry(2) + "\r\n]\n",
            one, {}, {}, {"问题1", "问题2"});
        row("an empty list", QByteArray("[ ]"), one, {}, {}, {});
        const auto broken = [&](const char *name, const QByteArray &source) {
            QTest::newRow(name) << source << one << QList<QAEntry>{numbered(1)} << QList<int>{} << QStringList{}
                                << false << false;
        };
        broken("no list", QByteArray("{}"));
        broken("a broken entry", list({entry(1), "{\"question\":1}"}));
        broken("cut short", file.chopped(1));
        broken("cut short after an id taken for the only one turns out repeated",
               list({entry(1, QStringLiteral("改过")), entry(1)}).chopped(1));
    }
    void carryingOver()
    {
        QFETCH(QByteArray, source);
        QFETCH(QList<QAEntry>, entries);
        QFETCH(QList<QAEntry>, known);
        QFETCH(QList<int>, restIds);
        QFETCH(QStringList, carried);
        QFETCH(bool, isList);
        QFETCH(bool, writtenAgain);
        QAListFile::Rest rest;
        for (const int n : restIds)
            rest.ids.append(numbered(n).id);
        QAListFile::Claims claims = QAListFile::claims(QAListFile::known(known), QAEntry::idsOf(entries), rest);
        QBuffer in;
        in.setData(source);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QAListFile::SourceFailure failure = QAListFile::SourceFailure::none;
        std::optional<QAListFile::Rest> written = QAListFile::carryOver(
            out, QAEntry::listToJsonBytes(entries), in, claims, &failure);
        if (!isList) {
            QVERIFY(!written);
            QCOMPARE(failure, QAListFile::SourceFailure::notAList);
            return;
        }
        QCOMPARE(!written && failure == QAListFile::SourceFailure::idRepeated, writtenAgain);
        if (writtenAgain) {
            QVERIFY(in.seek(0));
            out.close();
            out.setData(QByteArray());
            out.open(QIODevice::WriteOnly);
            written = QAListFile::carryOver(out, QAEntry::listToJsonBytes(entries), in, claims);
        }
        QVERIFY(written);
        const QByteArray bytes = out.data();
        const std::optional<QList<QAEntry>> whole = QAEntry::listFromJsonBytes(bytes);
        QVERIFY(whole);
        QCOMPARE(whole->mid(0, entries.size()), entries);
        QCOMPARE(questions(whole->mid(entries.size())), carried);
        QCOMPARE(written->count, carried.size());
        QCOMPARE(written->fileSize, bytes.size());
        QList<QUuid> ids;
        for (const QAEntry &e : whole->mid(entries.size()))
            ids.append(e.id);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(written->ids, ids);

        // Copied again as a rest, after another list.
        QBuffer again;
        again.setData(bytes);
        again.open(QIODevice::ReadOnly);
        QBuffer next;
        next.open(QIODevice::WriteOnly);
        if (written->count > 0) {
            QVERIFY(QAListFile::write(next, "[]", again, *written));
            QCOMPARE(questions(QAEntry::listFromJsonBytes(next.data()).value_or(QList<QAEntry>{})), carried);
        }
    }

    // A file that no longer holds the rest read, where it was read, gives nothing to write.
    void writingFromAnotherFileFails_data()
    {
        QTest::addColumn<QByteArray>("source");
        const QByteArray file = list({entry(1), entry(2)});
        QTest::newRow("longer") << file + ' ';
        QTest::newRow("shorter") << file.chopped(1);
        QByteArray moved = file;
        moved.replace(',', ' ');
        QTest::newRow("same size, rest elsewhere") << moved;
        // An entry of the rest no longer the one read, though of its length.
        QTest::newRow("same size, another rest") << list({entry(1), entry(3)});
    }
    void writingFromAnotherFileFails()
    {
        QFETCH(QByteArray, source);
        const QByteArray file = list({entry(1), entry(2)});
        const std::optional<QAListFile::Read> read = readBytes(file, 1, 1 << 20);
        QVERIFY(read && read->rest);
        QBuffer in;
        in.setData(source);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        bool changed = false;
        QVERIFY(!QAListFile::write(out, "[]", in, *read->rest, &changed));
        QVERIFY(changed); // so the rest is looked for again
    }
};

QTEST_GUILESS_MAIN(TestQAListFile)
#include "tst_qalistfile.moc"
