// Runs against the real Secret Service of the test session (scripts/test
// starts an unlocked gnome-keyring in a private D-Bus session).
#include "SecretServiceKeychain.h"

#include <QProcess>
#include <QtTest>

namespace {
// The tests write and delete under this service and account alone, so other items in the keyring
// are left as they are.
const QString kService = QStringLiteral("app.mirelo.test.auth");
const QString kAccount = QStringLiteral("access-token");

// Runs secret-tool and returns its standard output. A failed start or a timeout is not reported;
// it shows up as missing output in the caller's comparison.
QString secretTool(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), args);
    // Input that is null, as by default, leaves the channel alone. Otherwise closing it marks the
    // end of the secret for the tool.
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

class TestSecretServiceKeychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test, so none depends on what an earlier one left behind.
    void init() { m_keychain.remove(kService, kAccount); }
    void cleanupTestCase() { m_keychain.remove(kService, kAccount); }

    void missingItem()
    {
        QVERIFY(!m_keychain.read(kService, kAccount).has_value());
        // Removing an item that does not exist counts as success.
        QVERIFY(m_keychain.remove(kService, kAccount));
        QVERIFY(!m_keychain.read(kService, kAccount).has_value());
    }

    void saveReplaceReadDelete()
    {
        QVERIFY(m_keychain.write(kService, kAccount, "first"));
        QVERIFY(m_keychain.write(kService, kAccount, "second"));
        QCOMPARE(m_keychain.read(kService, kAccount).value(), QByteArray("second"));
        // Exactly one item remains, found by other tools under the same attributes.
        const QString all = secretTool({QStringLiteral("search"), QStringLiteral("--all"),
                                        QStringLiteral("service"), kService,
                                        QStringLiteral("account"), kAccount});
        QCOMPARE(all.count(QStringLiteral("secret = ")), 1);
        QVERIFY(m_keychain.remove(kService, kAccount));
        QVERIFY(!m_keychain.read(kService, kAccount).has_value());
    }

    void bytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("secret");
        // An empty secret is still a stored item: read() must return a value holding no bytes, not
        // an empty optional.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("non-ASCII UTF-8") << QStringLiteral("令牌-token-é").toUtf8();
        // The length is given as 8, three raw bytes plus "token". Passing these through text would
        // change them.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x80token", 8);
    }
    void bytesRoundTrip()
    {
        QFETCH(QByteArray, secret);
        QVERIFY(m_keychain.write(kService, kAccount, secret));
        QCOMPARE(m_keychain.read(kService, kAccount).value(), secret);
    }

    void itemStoredByAnotherToolIsFound()
    {
        secretTool({QStringLiteral("store"), QStringLiteral("--label=x"), QStringLiteral("service"), kService,
                    QStringLiteral("account"), kAccount},
                   "from-secret-tool");
        QCOMPARE(m_keychain.read(kService, kAccount).value(), QByteArray("from-secret-tool"));
        // Writing over the other tool's item must update what that tool finds, not leave its old
        // secret in front.
        m_keychain.write(kService, kAccount, "ours");
        QCOMPARE(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), kService,
                             QStringLiteral("account"), kAccount}),
                 QStringLiteral("ours"));
    }

private:
    SecretServiceKeychain m_keychain;
};

QTEST_GUILESS_MAIN(TestSecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
