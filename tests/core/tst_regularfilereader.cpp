// Large files are read in slices on several threads; the bytes must come
// out exactly as one read from the front gives them.
#include "RegularFileReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// The sizes sit on both sides of 8 MiB, so the plain and the sliced path must give the same bytes.
class TestRegularFileReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeFile_data()
    {
        constexpr qsizetype mib = 1024 * 1024;
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("small") << qsizetype(5000);
        QTest::newRow("just under the sliced size") << 8 * mib - 1;
        QTest::newRow("the sliced size") << 8 * mib;
        QTest::newRow("sliced, not a whole number of pages") << 9 * mib + 12345;
    }

    void wholeFile()
    {
        QFETCH(qsizetype, size);
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeding with the size makes a row's contents the same on every run.
        QRandomGenerator random{quint32(size)};
        for (qsizetype i = 0; i + 4 <= size; i += 4) {
            const quint32 value = random.generate();
            memcpy(bytes.data() + i, &value, 4);
        }
        // Fills what the four-byte steps leave over: for 8388607 bytes the loop above ends at
        // 8388604, and the last three would otherwise stay uninitialised.
        for (qsizetype i = size / 4 * 4; i < size; ++i)
            bytes[i] = char(i);
        QTemporaryDir dir;
        QFile file(dir.filePath("data.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        file.close();

        const std::optional<QByteArray> read = RegularFileReader::read(file.fileName());
        QVERIFY(read);
        QCOMPARE(read->size(), size);
        QVERIFY(*read == bytes);

        // Starts as other, so tooLarge can only come from the call. The limit is one byte short of
        // the file; for the empty file it is -1, and that read must still succeed.
        RegularFileReader::Failure failure = RegularFileReader::Failure::other;
        QCOMPARE(RegularFileReader::read(file.fileName(), size - 1, &failure).has_value(), size == 0);
        if (size > 0)
            QCOMPARE(failure, RegularFileReader::Failure::tooLarge);
    }
};

QTEST_GUILESS_MAIN(TestRegularFileReader)
#include "tst_regularfilereader.moc"
