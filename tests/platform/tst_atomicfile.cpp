#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
using P = QFileDevice;
const QFileDevice::Permissions ownerOnly = P::ReadOwner | P::WriteOwner;
const QFileDevice::Permissions readable = ownerOnly | P::ReadGroup | P::ReadOther;
const QFileDevice::Permissions groupWritable = ownerOnly | P::ReadGroup | P::WriteGroup;

QFileDevice::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions() & ~(P::ReadUser | P::WriteUser | P::ExeUser);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

    mode_t m_oldMask = 0;

private Q_SLOTS:
    void initTestCase() { m_oldMask = umask(022); }
    void cleanupTestCase() { umask(m_oldMask); }

    void modes_data()
    {
        QTest::addColumn<QVariant>("before"); // null: no file yet
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("after");
        const QVariant none;
        const int keep = int(AtomicFile::Access::Keep);
        const int owner = int(AtomicFile::Access::OwnerOnly);
        QTest::newRow("new file, default mode") << none << keep << int(readable);
        QTest::newRow("new file, owner only") << none << owner << int(ownerOnly);
        QTest::newRow("replace keeps owner only") << QVariant(int(ownerOnly)) << keep << int(ownerOnly);
        QTest::newRow("replace keeps a group's write") << QVariant(int(groupWritable)) << keep << int(groupWritable);
        QTest::newRow("owner only narrows a readable file") << QVariant(int(readable)) << owner << int(ownerOnly);
    }
    void modes()
    {
        QFETCH(QVariant, before);
        QFETCH(int, access);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        if (!before.isNull()) {
            QVERIFY(AtomicFile::write(path, "old"));
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(before.toInt())));
        }
        QVERIFY(AtomicFile::write(path, "new", AtomicFile::Access(access)));
        QCOMPARE(modeOf(path), QFileDevice::Permissions(after));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
    }

    // Written piece by piece: a piece that fails leaves the old file, and no temporary file.
    void failedPieceLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        QVERIFY(AtomicFile::write(path, "old"));
        const bool written = AtomicFile::write(path, [](QIODevice &file) {
            file.write("half");
            return false; // as when the disk fills up
        });
        QVERIFY(!written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"file.json"});
        QVERIFY(AtomicFile::write(path, [](QIODevice &file) { return file.write("ne") == 2 && file.write("w") == 1; }));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
    }

    // What a write in progress has put in the folder is what it leaves when
    // the program ends before it returns: a name only such a write gives,
    // which the next start knows as a leftover of its own, and never a mode
    // wider than the file is to get.
    void anUnfinishedWriteHasANameOfItsOwn_data()
    {
        QTest::addColumn<bool>("existing"); // a readable file is there already
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("mode"); // of the temporary file, meanwhile
        QTest::newRow("a new file") << false << int(AtomicFile::Access::Keep) << int(readable);
        QTest::newRow("owner only over a readable file") << true << int(AtomicFile::Access::OwnerOnly) << int(ownerOnly);
    }
    void anUnfinishedWriteHasANameOfItsOwn()
    {
        QFETCH(bool, existing);
        QFETCH(int, access);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        if (existing) {
            QVERIFY(AtomicFile::write(path, "old"));
            QVERIFY(QFile::setPermissions(path, readable));
        }
        QStringList meanwhile;
        QFileDevice::Permissions temporaryMode;
        const bool written = AtomicFile::write(
            path,
            [&](QIODevice &file) {
                file.write("half");
                meanwhile = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
                meanwhile.removeOne("file.json");
                if (meanwhile.size() == 1)
                    temporaryMode = modeOf(dir.filePath(meanwhile.first()));
                return false;
            },
            AtomicFile::Access(access));
        QVERIFY(!written);
        QCOMPARE(meanwhile.size(), 1);
        const QRegularExpression name(QStringLiteral("^\\.file\\.json\\.mirelo-save-[A-Za-z0-9]{8}$"));
        QVERIFY2(name.match(meanwhile.first()).hasMatch(), qPrintable(meanwhile.first()));
        QCOMPARE(temporaryMode, QFileDevice::Permissions(mode));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 existing ? QStringList{"file.json"} : QStringList());
    }

    // The temporary file's name is longer than the file's: a name near the
    // system's limit is written all the same.
    void aNameNearTheLimitIsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QString(83, u'长') + QStringLiteral(".json")); // 254 bytes
        QVERIFY(AtomicFile::write(path, "new"));
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    }

    void privateFolder()
    {
        QTemporaryDir dir;
        const QString fresh = dir.filePath("a/b");
        QVERIFY(AtomicFile::makePrivateFolder(fresh));
        QCOMPARE(modeOf(fresh), ownerOnly | P::ExeOwner);
        // A folder an older version left open is closed.
        QVERIFY(QFile::setPermissions(fresh, readable | P::ExeOwner | P::ExeGroup | P::ExeOther));
        QVERIFY(AtomicFile::makePrivateFolder(fresh));
        QCOMPARE(modeOf(fresh), ownerOnly | P::ExeOwner);
        // A file in the way is no folder.
        QVERIFY(AtomicFile::write(dir.filePath("file"), "x"));
        QVERIFY(!AtomicFile::makePrivateFolder(dir.filePath("file")));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
