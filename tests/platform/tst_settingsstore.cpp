/*
 * Checks how settings stores read stored values as bools and strings, and how they report writes
 * that fail. The typed readers run on FakeSettingsStore and also on QtSettingsStore, which works
 * on a settings.ini in a temporary folder. The failure test blocks the path, writes, lifts the
 * block and writes again, following writeError() and its change signal on the way. Each test
 * builds its own store, so nothing carries over between them.
 */
#include "BlockedWrites.h"
#include "FakeSettingsStore.h"
#include "QtSettingsStore.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestSettingsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void strictBool_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        // An invalid QVariant stands for a missing key: strictBool() then stores nothing.
        QTest::newRow("missing, default true") << QVariant() << true << true;
        QTest::newRow("missing, default false") << QVariant() << false << false;
        QTest::newRow("bool false") << QVariant(false) << true << false;
        QTest::newRow("bool true") << QVariant(true) << false << true;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false << true;
        QTest::newRow("text false") << QVariant(QStringLiteral("false")) << true << false;
        // From here on the default is the opposite of what QVariant::toBool() would give: "abc",
        // "TRUE" and 1 convert to true, 0 to false. A reader that fell back on that conversion
        // would fail these rows.
        QTest::newRow("other text") << QVariant(QStringLiteral("abc")) << false << false;
        QTest::newRow("upper-case text") << QVariant(QStringLiteral("TRUE")) << false << false;
        QTest::newRow("number 1") << QVariant(1) << false << false;
        QTest::newRow("number 0") << QVariant(0) << true << true;
    }
    void strictBool()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        FakeSettingsStore s;
        if (stored.isValid())
            s.setValue(QStringLiteral("k"), stored);
        QCOMPARE(s.boolValue(QStringLiteral("k"), defaultValue), expected);
    }

    void stringReaderRejectsOtherTypes()
    {
        FakeSettingsStore s;
        // QVariant would turn this into "5"; the reader must return the default "d" instead.
        s.setValue(QStringLiteral("n"), 5);
        s.setValue(QStringLiteral("t"), QStringLiteral("/data"));
        QCOMPARE(s.stringValue(QStringLiteral("n"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(s.stringValue(QStringLiteral("t"), QStringLiteral("d")), QStringLiteral("/data"));
        QCOMPARE(s.stringValue(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    }

    // Another process's bool reads back as its text; QSettings' in-process
    // cache would hide that, so the file is written by hand.
    void boolWrittenByAnotherProcess()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "yes" is neither "true" nor "false", so it has to give the default. Keys under [General]
        // are read without a group prefix.
        f.write("[General]\nalwaysOnTop=true\ncaptureText=false\ncaptureImages=yes\n");
        f.close();
        QtSettingsStore reader(path);
        // An INI file keeps no types, so boolValue() has to accept the two texts as well as real
        // bools.
        QCOMPARE(reader.value(QStringLiteral("alwaysOnTop")).typeId(), QMetaType::QString);
        QCOMPARE(reader.boolValue(QStringLiteral("alwaysOnTop"), false), true);
        QCOMPARE(reader.boolValue(QStringLiteral("captureText"), true), false);
        QCOMPARE(reader.boolValue(QStringLiteral("captureImages"), false), false);
    }

    void readingNeverWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QtSettingsStore store(path);
        QCOMPARE(store.boolValue(QStringLiteral("captureText"), true), true);
        QCOMPARE(store.stringValue(QStringLiteral("downloadDirectory"), QStringLiteral("/x")), QStringLiteral("/x"));
        // The default handed out above must not have been stored under the key, nor have created
        // the file.
        QVERIFY(!store.value(QStringLiteral("captureText")).isValid());
        QVERIFY(!QFile::exists(path));
    }

    // A write the settings file does not take says why; the value holds for
    // the run, and the next write that gets through stores it as well.
    void failedWriteIsReported_data()
    {
        QTest::addColumn<bool>("fake");
        QTest::addColumn<BlockedWrites>("blocker");
        // The text expected after the path in the error message; the fake adds none.
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file") << false << BlockedWrites::folderIsAFile << "（不是文件夹）";
        QTest::newRow("file is a folder") << false << BlockedWrites::fileIsAFolder << "（这是一个文件夹）";
        QTest::newRow("read-only folder") << false << BlockedWrites::readOnlyFolder << "（没有权限）";
        QTest::newRow("read-only file") << false << BlockedWrites::readOnlyFile << "（没有权限）";
        // The blocker in this row goes unused, because the fake fails through failWrites and
        // touches no file.
        QTest::newRow("fake") << true << BlockedWrites::fileIsAFolder << "";
    }
    void failedWriteIsReported()
    {
        QFETCH(bool, fake);
        QFETCH(BlockedWrites, blocker);
        QFETCH(QString, reason);
        if (!fake && !blockStopsThisUser(blocker))
            QSKIP("permissions do not stop root");
        QTemporaryDir dir;
        // The file sits one level down, so its folder can be blocked as well without touching the
        // temporary folder itself.
        const QString path = dir.filePath(QStringLiteral("config/settings.ini"));
        std::unique_ptr<SettingsStore> store;
        FakeSettingsStore *fakeStore = nullptr;
        if (fake) {
            auto owned = std::make_unique<FakeSettingsStore>();
            // Ownership moves to store below. This plain pointer stays valid as long as store
            // lives and gives access to failWrites, which the base type is not used for.
            fakeStore = owned.get();
            fakeStore->failWrites = QStringLiteral("无法写入 ") + path;
            store = std::move(owned);
        } else {
            // The block is in place before the store exists, so the very first write already meets
            // it.
            QVERIFY(blockWrites(blocker, path, true));
            store = std::make_unique<QtSettingsStore>(path);
        }
        QSignalSpy reported(store.get(), &SettingsStore::writeErrorChanged);

        store->setValue(QStringLiteral("captureText"), false);
        QCOMPARE(store->writeError(), QStringLiteral("无法写入 ") + QDir::toNativeSeparators(path) + reason);
        QCOMPARE(reported.count(), 1);
        // The default is true, so false can only be the value whose write has just failed.
        QCOMPARE(store->boolValue(QStringLiteral("captureText"), true), false);
        store->setValue(QStringLiteral("captureImages"), false);
        QVERIFY(!store->writeError().isEmpty());

        if (fakeStore)
            fakeStore->failWrites.clear();
        else
            QVERIFY(blockWrites(blocker, path, false));
        // This write gets through and has to carry the two earlier values to disk with it.
        store->setValue(QStringLiteral("alwaysOnTop"), true);
        QCOMPARE(store->writeError(), QString());
        // The count was 1 after the first write and grew by two over the next two: a repeated
        // failure is signalled again, and so is the recovery.
        QCOMPARE(reported.count(), 3);
        if (fake)
            return;
        // What the next run reads: the file on disk, not this process's cache.
        QFile file(path);
        // All three lines must be there, including the two whose own writes failed.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        for (const char *line : {"captureText=false", "captureImages=false", "alwaysOnTop=true"})
            QVERIFY2(stored.contains(line), stored.constData());
    }

    void writesNotify()
    {
        FakeSettingsStore s;
        QSignalSpy spy(&s, &SettingsStore::valueChanged);
        s.setValue(QStringLiteral("alwaysOnTop"), true);
        s.remove(QStringLiteral("alwaysOnTop"));
        // Removing a key notifies just as setting it does. The signal's first argument is the key.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("alwaysOnTop"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
