#pragma once

// A D-Bus session of the test's own with an unlocked gnome-keyring on it,
// for programs the test starts: what they store or lock never reaches the
// suite's shared keyring. Nothing of this process is bound to it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class PrivateKeyring
{
public:
    ~PrivateKeyring()
    {
        // The bus goes last: what the keyring started on it ends with it.
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // Empty when the bus and the keyring run, else why not. The keyring
    // keeps its files under `dataHome` (by default a folder of its own),
    // which programs run in env() share.
    QByteArray start(const QString &dataHome = QString())
    {
        if (!m_home.isValid())
            return "no temporary folder";
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--print-address=1",
                     "--address=unix:path=" + m_home.filePath(QStringLiteral("bus"))});
        if (!m_bus.waitForStarted(10000) || !QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000))
            return "cannot start dbus-daemon";
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_env.insert(QStringLiteral("XDG_DATA_HOME"),
                     dataHome.isEmpty() ? m_home.filePath(QStringLiteral("data")) : dataHome);
        // The keyring's control socket goes here; the test's own folders may not exist yet.
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path());
        m_keyring.setProcessEnvironment(m_env);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(10000))
            return "cannot start gnome-keyring-daemon";
        m_keyring.write("mirelo-private-keyring");
        m_keyring.closeWriteChannel();
        const bool owned = QTest::qWaitFor(
            [&] {
                return run(QStringLiteral("gdbus"),
                           {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                            "org.freedesktop.secrets"})
                    .contains("true");
            },
            10000);
        if (!owned || m_keyring.state() != QProcess::Running)
            return "the keyring did not come up: " + m_keyring.readAllStandardError();
        return {};
    }

    // The environment of a program on this bus and keyring.
    QProcessEnvironment env() const { return m_env; }

    // Stores `secret` under the attributes service and account, as
    // `secret-tool store` does; false when that failed.
    bool store(const QString &service, const QString &account, const QByteArray &secret)
    {
        return !run(QStringLiteral("secret-tool"),
                    {"store", "--label=" + service, "service", service, "account", account}, secret)
                    .isNull();
    }

    // A command on this bus; its standard output, or a null array when it failed.
    QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(1000);
            return {};
        }
        const QByteArray out = p.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QProcessEnvironment m_env;
};
