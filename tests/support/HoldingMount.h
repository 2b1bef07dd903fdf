#pragma once

// A disk that stops answering, for tests: a FUSE mount (holdingfs.py) of a
// folder of the test's own whose reads of a file wait while the test holds
// that file. Needs /dev/fuse, the right to mount (root) and python3-fusepy;
// start() says why not where they are missing. Released and unmounted when
// it goes, also after a failed test; a held read is released on its own
// after `safetyMs`, so a test of a program that waits never hangs for good.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#ifndef HOLDINGFS_SCRIPT
#error "HOLDINGFS_SCRIPT must name tests/support/holdingfs.py"
#endif

class HoldingMount
{
public:
    explicit HoldingMount(int safetyMs = 30000) : m_safetyMs(safetyMs) {}
    ~HoldingMount()
    {
        releaseAll();
        m_stopSafety = true;
        if (m_safety.joinable())
            m_safety.join();
        if (m_process.state() != QProcess::NotRunning) {
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint()});
            if (!m_process.waitForFinished(5000)) {
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint()});
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Empty when mounted; else why not.
    QString start()
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return QStringLiteral("no /dev/fuse to open");
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
            return QStringLiteral("no /usr/bin/python3");
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import fusepy")})
            != 0)
            return QStringLiteral("python3-fusepy is not installed");
        if (!m_dir.isValid() || !QDir().mkpath(backing()) || !QDir().mkpath(mountPoint()) || !QDir().mkpath(control()))
            return QStringLiteral("no folder for the mount");
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(HOLDINGFS_SCRIPT), backing(), mountPoint(), control()});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("holdingfs.py did not start");
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(control() + QStringLiteral("/ready"))) {
            if (m_process.state() == QProcess::NotRunning || clock.elapsed() > 10000)
                return QStringLiteral("the FUSE mount did not come up (no right to mount?)");
            m_process.waitForFinished(20);
        }
        m_safety = std::thread([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_safetyMs);
            while (!m_stopSafety && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!m_stopSafety)
                releaseAll();
        });
        return QString();
    }

    // Where the files are reached through the mount.
    QString mountPoint() const { return m_dir.filePath(QStringLiteral("mount")); }
    QString path(const QString &name) const { return mountPoint() + QLatin1Char('/') + name; }
    // Puts `bytes` behind the mount as `name`.
    bool put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(backing() + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // Links `link` (an account's file) to `name` on the mount.
    bool linkTo(const QString &name, const QString &link) const
    {
        QFile::remove(link);
        return QFile::link(path(name), link);
    }

    // Reads of `name` wait from now on, until release().
    bool hold(const QString &name) const
    {
        QFile file(control() + QStringLiteral("/hold-") + name);
        return file.open(QIODevice::WriteOnly);
    }
    void release(const QString &name) const { QFile::remove(control() + QStringLiteral("/hold-") + name); }
    void releaseAll() const
    {
        const QStringList held = QDir(control()).entryList({QStringLiteral("hold-*")}, QDir::Files);
        for (const QString &file : held)
            QFile::remove(control() + QLatin1Char('/') + file);
    }

private:
    QString backing() const { return m_dir.filePath(QStringLiteral("backing")); }
    QString control() const { return m_dir.filePath(QStringLiteral("control")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_safetyMs;
    std::atomic<bool> m_stopSafety{false};
    std::thread m_safety;
};
