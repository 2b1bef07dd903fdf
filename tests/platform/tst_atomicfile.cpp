#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
