// The program as installed, ended the way a session ends it (SIGTERM at
// logout or shutdown, SIGINT, SIGHUP when its terminal goes, the X session
// manager's "die"): it quits the normal way, so a copy it already holds is in the history file afterwards,
// also when the history is large enough to be written on the file thread.
// SIGHUP and SIGINT ignored at start (nohup, a script's background job) stay
// ignored; SIGTERM always quits, also while the Q&A file's read does not
// return (a hung network share): what does not depend on it is written, and
// the program's own thread ends within seconds; the process is gone once
// the read returns.
//
// Started again while it quits (a quit may take seconds while the files
// are written), the program waits for that copy to end and comes up.
//
// Runs the real binary signed in: on a display, a D-Bus session and a
// keyring of the test's own, against the local cloud service on the
// program's built-in address.
#include "AccountFiles.h"
#include "BuildConfig.h"
#include "ClipboardItem.h"
#include "DevCloudServer.h"
#include "HoldingMount.h"
#include "PrivateKeyring.h"
#include "QAEntry.h"
#include "PrivateXServer.h"
#include "UnconfirmedChanges.h"
#include "XSessionManager.h"
#include "Xclip.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace {

const QString phone = QStringLiteral("13800000071");
const QString password = QStringLiteral("pass-1234");

// What stat() says of a file, to see it replaced.
QByteArray fileState(const QString &path)
{
    struct stat s {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    return QByteArray::number(qulonglong(s.st_ino)) + ' ' + QByteArray::number(qlonglong(s.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(s.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qlonglong(s.st_size));
}

QByteArray readStat(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The windows of process `pid` shown on the display now, with the title
// "Mirelo" (xdotool asks the X server).
QList<xcb_window_t> shownMainWindows(qint64 pid)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                              QStringLiteral("^Mirelo$")});
    QList<xcb_window_t> windows;
    if (!xdotool.waitForFinished(10000))
        return windows;
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (const uint id = line.trimmed().toUInt(); id != 0)
            windows.append(xcb_window_t(id));
    }
    return windows;
}

// Tells when a window leaves the screen, as its X events come, without
// polling: a quit closes the program's window first.
class UnmapWatch
{
public:
    explicit UnmapWatch(xcb_window_t window) : m_connection(xcb_connect(nullptr, nullptr)), m_window(window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        // A round trip: the mask is in place once this returns.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~UnmapWatch() { xcb_disconnect(m_connection); }
    UnmapWatch(const UnmapWatch &) = delete;
    UnmapWatch &operator=(const UnmapWatch &) = delete;

    bool wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!xcb_connection_has_error(m_connection)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                const bool gone = (type == XCB_UNMAP_NOTIFY
                                   && reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window == m_window)
                    || (type == XCB_DESTROY_NOTIFY
                        && reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == m_window);
                free(event);
                if (gone)
                    return true;
            }
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
        return false;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    PrivateKeyring keyring;
    XSessionManager sessionManager;
    std::unique_ptr<DevCloudServer> cloud;
    QString accountDir;
    QByteArray largeHistory;
    int historySize = 0;

    int uploads() const
    {
        int n = 0;
        for (const DevCloudServer::ReceivedRequest &r : cloud->receivedRequests())
            n += r.method == "PUT" && r.path == QLatin1String("/v1/clipboard") ? 1 : 0;
        return n;
    }

    // The program's environment: this test's keyring, folders of its own, no session manager.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = keyring.env();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("ICEAUTHORITY"), qEnvironmentVariable("ICEAUTHORITY"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        return env;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        const QUrl builtIn(BuildConfig::apiBaseUrl());
        if (builtIn.host() != QLatin1String("127.0.0.1"))
            QSKIP("built for a cloud service other than the local one");
        const QString dataHome = home.filePath(QStringLiteral("data"));
        const QByteArray error = keyring.start(dataHome);
        QVERIFY2(error.isEmpty(), error.constData());
        // No authentication data: the manager lets local programs in without.
        qputenv("ICEAUTHORITY", QFile::encodeName(home.filePath(QStringLiteral("ICEauthority"))));
        const QByteArray managerError = sessionManager.start();
        QVERIFY2(managerError.isEmpty(), managerError.constData());

        cloud = std::make_unique<DevCloudServer>(home.filePath(QStringLiteral("cloud")));
        cloud->setPasswordIterations(1000);
        QVERIFY2(cloud->listen(quint16(builtIn.port())),
                 qPrintable(QStringLiteral("the program's cloud address %1 is taken (a running mirelo-devcloud?): %2")
                                .arg(builtIn.toString(), cloud->errorString())));
        // The list offered at sign-in is read and refused, not kept: the
        // next start finds the cloud empty again.
        cloud->setUploadFault(DevCloudServer::UploadFault::ServerError);
        QVERIFY(cloud->addAccount(phone, password));
        const QString token = cloud->issueToken(phone).value_or(QString());
        QVERIFY(!token.isEmpty());
        QVERIFY(keyring.store(BuildConfig::bundleId() + QStringLiteral(".auth"), QStringLiteral("access-token"),
                              token.toUtf8()));

        QNetworkAccessManager network;
        QNetworkRequest me(cloud->baseUrl().resolved(QUrl(QStringLiteral("/v1/auth/me"))));
        me.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(me));
        QTRY_VERIFY(reply->isFinished());
        const QUuid account(QJsonDocument::fromJson(reply->readAll())
                                .object()
                                .value(QStringLiteral("user"))
                                .toObject()
                                .value(QStringLiteral("id"))
                                .toString());
        QVERIFY(!account.isNull());
        accountDir = QFileInfo(AccountFiles(dataHome).historyPath(account)).absolutePath();

        // About 30 MB: saved on the store's file thread, and long enough
        // to write that the signal comes while it is under way.
        QList<ClipboardItem> items;
        const QString text = QString(200 * 1024, QLatin1Char('x'));
        for (int i = 0; i < 150; ++i)
            items.append(ClipboardItem(ClipKind::text, QString::number(i), text + QString::number(i), std::nullopt,
                                       std::nullopt, std::nullopt, {}, QStringLiteral("编辑器")));
        largeHistory = ClipboardItem::listToJsonBytes(items);
        historySize = int(items.size());
    }

    void quitsWithTheCopyItHolds_data()
    {
        QTest::addColumn<int>("signal"); // 0: the session manager ends the session
        // Ignored when the program starts, as nohup and a script's "&" leave
        // SIGHUP and SIGINT: sent once before the copy, it must not end it.
        QTest::addColumn<int>("ignoredAtStart");
        QTest::addColumn<bool>("qaHangs"); // the Q&A file lies on a disk whose reads do not return
        QTest::newRow("SIGTERM") << SIGTERM << 0 << false;
        QTest::newRow("SIGINT") << SIGINT << 0 << false;
        QTest::newRow("SIGHUP") << SIGHUP << 0 << false;
        QTest::newRow("started by nohup: SIGHUP stays ignored") << SIGTERM << SIGHUP << false;
        QTest::newRow("a script's background job: SIGINT stays ignored") << SIGTERM << SIGINT << false;
        QTest::newRow("SIGTERM ignored at start still quits") << SIGTERM << SIGTERM << false;
        QTest::newRow("SIGTERM while the Q&A file does not answer") << SIGTERM << 0 << true;
        // Last: the manager remembers that it said "die".
        QTest::newRow("session manager") << 0 << 0 << false;
    }
    void quitsWithTheCopyItHolds()
    {
        QFETCH(int, signal);
        QFETCH(int, ignoredAtStart);
        QFETCH(bool, qaHangs);
        const QString historyPath = accountDir + QStringLiteral("/clipboard-items.json");
        const QString qaPath = accountDir + QStringLiteral("/qa-entries.json");
        const QString recordPath = accountDir + QLatin1Char('/') + UnconfirmedChanges::fileName();
        QVERIFY(QDir().mkpath(accountDir));
        QFile::remove(recordPath);
        {
            QFile file(historyPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(largeHistory) == largeHistory.size());
        }
        // Held long past every wait of the test: only the test lets it go.
        HoldingMount mount(120000);
        QFile::remove(qaPath);
        if (qaHangs) {
            const QString why = mount.start();
            if (!why.isEmpty())
                QSKIP(qPrintable(QStringLiteral("no FUSE mount: ") + why));
            const QByteArray list = QAEntry::listToJsonBytes({QAEntry(QStringLiteral("q"), QStringLiteral("a"))});
            QVERIFY(mount.put(QStringLiteral("qa-entries.json"), list));
            QVERIFY(mount.hold(QStringLiteral("qa-entries.json")));
            QVERIFY(mount.linkTo(QStringLiteral("qa-entries.json"), qaPath));
        }

        QProcessEnvironment env = programEnvironment();
        if (signal == 0)
            env.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLocal8Bit(sessionManager.address()));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (ignoredAtStart != 0)
            app.setChildProcessModifier([ignoredAtStart] { ::signal(ignoredAtStart, SIG_IGN); });
        const int uploadsBefore = uploads();
        app.start(QStringLiteral(MIRELO_BINARY), QStringList());
        QVERIFY(app.waitForStarted(10000));

        // Signed in, the history loaded and offered to the empty cloud, and
        // the history file written again after the pull: all settled.
        QTRY_VERIFY_WITH_TIMEOUT(uploads() > uploadsBefore, 60000);
        QByteArray last = fileState(historyPath);
        QElapsedTimer still;
        still.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QByteArray now = fileState(historyPath);
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() > 1500;
            },
            60000));
        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(sessionManager.hasClient(), signal == 0);
        if (ignoredAtStart != 0 && ignoredAtStart != signal) {
            QVERIFY(::kill(pid_t(app.processId()), ignoredAtStart) == 0);
            QTest::qWait(3000);
            QVERIFY2(app.state() == QProcess::Running, "an ignored signal ended it");
        }

        // Another program copies; the store takes it in, records the change
        // and starts writing the large history: the session ends then.
        const QString copied = QStringLiteral("会话结束前复制的文字 %1").arg(QTest::currentDataTag());
        const QByteArray recordBefore = fileState(recordPath);
        std::unique_ptr<QProcess> owner = Xclip::own(copied.toUtf8());
        QVERIFY(owner);
        QVERIFY(QTest::qWaitFor([&] { return fileState(recordPath) != recordBefore; }, 20000));
        if (signal == 0)
            sessionManager.endSession();
        else
            QVERIFY(::kill(pid_t(app.processId()), signal) == 0);

        // Within a few seconds, the way a quit ends. The session manager and
        // the cloud service answer meanwhile. A thread the kernel holds in a
        // read keeps the process until the read returns: its main thread has
        // ended by then.
        const QString mainThread = QStringLiteral("/proc/%1/stat").arg(app.processId());
        const bool ended = QTest::qWaitFor(
            [&] {
                if (app.state() == QProcess::NotRunning)
                    return true;
                const QByteArray stat = readStat(mainThread);
                const int close = stat.lastIndexOf(')');
                return qaHangs && close > 0 && stat.mid(close + 2, 1) == "Z";
            },
            10000);
        owner->kill();
        owner->waitForFinished();
        QVERIFY2(ended, "still running 10 s after the signal");
        if (qaHangs) {
            mount.release(QStringLiteral("qa-entries.json"));
            QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, 10000);
        }
        QCOMPARE(sessionManager.saidDie(), signal == 0);

        QFile file(historyPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto saved = ClipboardItem::listFromJsonBytes(file.readAll());
        QVERIFY(saved);
        QCOMPARE(saved->size(), historySize + 1);
        QCOMPARE(saved->first().text(), copied);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // Started while the running copy quits: the start neither hands over to
    // the quitting copy nor shows a window meanwhile; it comes up, window
    // and all, once that copy has ended. The quit is held as long as the
    // test likes by stopping the process once its window has gone.
    void startDuringTheQuitComesUp()
    {
        QProcess first;
        first.setProcessEnvironment(programEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int uploadsBefore = uploads();
        first.start(QStringLiteral(MIRELO_BINARY), QStringList());
        QVERIFY(first.waitForStarted(10000));
        // Signed in and settled: the window stays as it is until the quit.
        QTRY_VERIFY_WITH_TIMEOUT(uploads() > uploadsBefore, 60000);
        QList<xcb_window_t> shown;
        QVERIFY(QTest::qWaitFor([&] { return !(shown = shownMainWindows(first.processId())).isEmpty(); }, 60000));
        UnmapWatch watch(shown.first());
        struct Continue
        {
            qint64 pid;
            ~Continue() { ::kill(pid_t(pid), SIGCONT); }
        } resume{first.processId()};

        QVERIFY(::kill(pid_t(first.processId()), SIGTERM) == 0);
        QVERIFY2(watch.wait(20000), "the window stayed after SIGTERM");
        QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);

        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(MIRELO_BINARY), QStringList());
        QVERIFY(second.waitForStarted(10000));
        // Long enough for it to find the first copy and, were it to hand
        // over, to end.
        (void)QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 5000);
        QVERIFY2(second.state() == QProcess::Running, "the new start gave way to the copy that quits");
        QVERIFY2(shownMainWindows(second.processId()).isEmpty(), "a window showed while the quit went on");

        QVERIFY(::kill(pid_t(first.processId()), SIGCONT) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 30000);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shownMainWindows(second.processId()).isEmpty(), 60000);
        QCOMPARE(second.state(), QProcess::Running);

        QVERIFY(::kill(pid_t(second.processId()), SIGTERM) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitCode(), 0);
    }
};

MIRELO_TEST_MAIN_AFTER(TestSessionEnd, QCoreApplication, PrivateXServer, "1280x800x24")
#include "tst_shell_sessionend.moc"
