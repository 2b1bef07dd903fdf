/*
 * Opens titled windows in helper processes, moves the focus among them with xdotool and compares
 * what X11Workspace reports with the process that owns the focused window. Every long-running
 * process ends up in m_processes, which cleanup empties after each test, so no window reaches the
 * next one. The desktop file planted before the first test ties the helper program to an
 * application id and a localised name. Waits for activations run the event loop instead of
 * blocking it.
 */
#include "BuildConfig.h"
#include "PrivateXServer.h"
#include "X11Workspace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The frontmost application on a display of our own, first without a
// window manager (input focus), then under matchbox (_NET_ACTIVE_WINDOW).
class TestX11Workspace : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<QProcess>> m_processes;

    // One process opens a window for each title, so {"first", "first-other"} gives two windows of
    // one application. The returned pointer belongs to m_processes and is valid until cleanup;
    // nullptr means the helper did not get ready.
    QProcess *startHelper(const QStringList &titles)
    {
        QStringList args;
        for (const QString &title : titles)
            args << "--window" << title;
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(CLIPBOARD_HELPER), args);
        // Output is collected over several reads, since "ready" may arrive in pieces. On a timeout
        // the unique_ptr destroys the process, which also ends it.
        QByteArray output;
        if (!process->waitForStarted()
            || !QTest::qWaitFor([&] { return (output += process->readAllStandardOutput()).contains("ready"); }, 10000))
            return nullptr;
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Runs xdotool to the end; it never talks to us, so a blocking wait is fine.
    QByteArray xdotool(const QStringList &args)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), args);
        process.waitForFinished(10000);
        // Trimmed so that window ids compare directly; a failed call or a search without a hit
        // gives an empty array.
        return process.readAllStandardOutput().trimmed();
    }

    // The search takes a regular expression: without ^ and $ the title "first" would also match
    // "first-other". It repeats until the window exists, and gives an empty id after ten seconds
    // without one.
    QByteArray windowOf(const QString &title)
    {
        QByteArray id;
        (void)QTest::qWaitFor([&] { return !(id = xdotool({"search", "--name", "^" + title + "$"})).isEmpty(); }, 10000);
        return id.split('\n').value(0);
    }

    // StartupWMClass matches the helper's window class, and the tests expect the zh_CN name, so
    // both lines matter. XDG_DATA_HOME must be set before this runs.
    void plantDesktopFile()
    {
        const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
        QDir().mkpath(folder);
        QFile desktop(folder + "/org.example.Helper.desktop");
        desktop.open(QIODevice::WriteOnly);
        desktop.write("[Desktop Entry]\nType=Application\nName=Helper\nName[zh_CN]=示例助手\n"
                      "Exec=clipboard_helper\nStartupWMClass=clipboard_helper\n");
    }

private Q_SLOTS:
    void initTestCase() { plantDesktopFile(); }

    void cleanup()
    {
        // Last started, first ended, so the window manager outlives the helpers it manages.
        // Waiting for each exit keeps its windows out of the next test.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            (*it)->kill();
            (*it)->waitForFinished();
        }
        m_processes.clear();
    }

    void namesOfInstalledApplications()
    {
        X11Workspace workspace;
        QCOMPARE(workspace.applicationName("org.example.Helper"), QString("示例助手"));
        // An unknown or empty id gives no name at all, not the id itself as a substitute.
        QCOMPARE(workspace.applicationName("org.example.Missing"), std::nullopt);
        QCOMPARE(workspace.applicationName(""), std::nullopt);
    }

    void inputFocusWithoutWindowManager()
    {
        X11Workspace workspace;
        QProcess *helper = startHelper({"focus-me"});
        QVERIFY(helper);
        const QByteArray window = windowOf("focus-me");
        QVERIFY(!window.isEmpty());
        // With --sync xdotool returns once the focus has moved, so the query below needs no wait
        // of its own.
        xdotool({"windowfocus", "--sync", QString::fromLatin1(window)});

        const auto front = workspace.frontmostApplication();
        QVERIFY(front);
        QCOMPARE(front->processId, helper->processId());
        QCOMPARE(front->bundleIdentifier, QString("org.example.Helper"));
        QCOMPARE(front->localizedName, QString("示例助手"));
        QVERIFY(!front->isCurrentProcess);
    }

    void activationsUnderWindowManager()
    {
        X11Workspace workspace; // before the window manager: it may come later
        QSignalSpy activated(&workspace, &Workspace::applicationActivated);

        auto wm = std::make_unique<QProcess>();
        wm->start(QStringLiteral("matchbox-window-manager"), {"-use_titlebar", "no"});
        QVERIFY(wm->waitForStarted());
        m_processes.push_back(std::move(wm));
        // A started process is not yet managing windows. The root window's
        // _NET_SUPPORTING_WM_CHECK property shows that it is, and only then may helpers open
        // theirs.
        QVERIFY(QTest::qWaitFor([&] {
            QProcess xprop;
            xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            xprop.waitForFinished(5000);
            return xprop.readAllStandardOutput().contains("window id");
        }, 10000));

        QProcess *first = startHelper({"first", "first-other"});
        QVERIFY(first);
        // The emptiness check has to come first, because last() needs an entry. Looking at the
        // last signal tolerates earlier activations.
        QTRY_VERIFY_WITH_TIMEOUT(!activated.isEmpty()
                                     && activated.last().at(0).value<RunningApplication>().processId == first->processId(),
                                 10000);
        auto app = activated.last().at(0).value<RunningApplication>();
        QCOMPARE(app.bundleIdentifier, QString("org.example.Helper"));
        QCOMPARE(app.localizedName, QString("示例助手"));
        // The signal's payload and a direct query must agree in full, not just in the process id.
        QCOMPARE(workspace.frontmostApplication(), app);

        // This process in front.
        QRasterWindow own;
        own.setTitle("own window");
        own.show();
        own.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(activated.last().at(0).value<RunningApplication>().isCurrentProcess, 10000);
        app = activated.last().at(0).value<RunningApplication>();
        // For this process the id comes from the build configuration, not from a desktop file.
        QCOMPARE(app.bundleIdentifier, BuildConfig::bundleId());
        QCOMPARE(app.processId, QCoreApplication::applicationPid());
        QVERIFY(workspace.frontmostApplication().value_or(RunningApplication{}).isCurrentProcess);

        // Another instance of the same program is another application.
        QProcess *second = startHelper({"second"});
        QVERIFY(second);
        // Both helpers run the same program, so the process id is what tells them apart.
        QTRY_VERIFY_WITH_TIMEOUT(activated.last().at(0).value<RunningApplication>().processId == second->processId(),
                                 10000);

        // Back to the first one, by the window manager's activation.
        const int before = activated.size();
        xdotool({"windowactivate", "--sync", QString::fromLatin1(windowOf("first"))});
        // The count must grow as well, so that only a signal sent after the switch can satisfy the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(activated.size() > before
                                     && activated.last().at(0).value<RunningApplication>().processId == first->processId(),
                                 10000);
        QCOMPARE(workspace.frontmostApplication().value_or(RunningApplication{}).processId, first->processId());

        // Another window of the same application activates nothing.
        const int settled = activated.size();
        xdotool({"windowactivate", "--sync", QString::fromLatin1(windowOf("first-other"))});
        // Proves that the window really changed. Together with the pause below, which gives an
        // unwanted signal time to arrive, it keeps the unchanged count from passing by accident.
        QCOMPARE(xdotool({"getactivewindow"}), windowOf("first-other"));
        QTest::qWait(300);
        QCOMPARE(activated.size(), settled);
    }
};

MIRELO_PRIVATE_X_TEST_MAIN(TestX11Workspace)
#include "tst_x11workspace.moc"
