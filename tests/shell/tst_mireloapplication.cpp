// The application: one running copy, the window, and the copy-answer
// command that also works while a sheet is open.
#include "DesktopHome.h"
#include "MireloApplication.h"
#include "RootView.h"
#include "Screenshot.h"
#include "SingleInstance.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Puts environment variables back as they were when it goes.
class KeptEnvironment
{
public:
    explicit KeptEnvironment(const QList<QByteArray> &names)
    {
        for (const QByteArray &name : names)
            m_kept.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
    }
    ~KeptEnvironment()
    {
        for (const Kept &kept : std::as_const(m_kept)) {
            if (kept.set)
                qputenv(kept.name.constData(), kept.value);
            else
                qunsetenv(kept.name.constData());
        }
    }

private:
    struct Kept
    {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QList<Kept> m_kept;
};

// The texts of the message box reportStartError() shows, which it closes;
// a screenshot of it goes to `screenshot`.
QStringList shownStartError(const MireloApplication &app, const QString &screenshot)
{
    QStringList shown;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        shown = QStringList{box->windowTitle(), box->text(), box->informativeText()};
        if (!screenshot.isEmpty())
            saveScreenshot(box, screenshot);
        box->accept();
    });
    app.reportStartError();
    return shown;
}

} // namespace

class TestMireloApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondCopy_data()
    {
        QTest::addColumn<bool>("firstQuits");
        QTest::newRow("while the first runs: it comes forward, the second gives way") << false;
        QTest::newRow("while the first quits: the second waits for its lock and runs") << true;
    }
    void secondCopy()
    {
        QFETCH(bool, firstQuits);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("MireloNative"));
        auto first = std::make_unique<SingleInstance>(root);
        QVERIFY(first->acquire());
        QVERIFY(QFile::exists(first->lockFilePath()));
        // Made readable by its owner only.
        QCOMPARE(QFileInfo(root).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSignalSpy activations(first.get(), &SingleInstance::activationRequested);
        if (firstQuits) {
            first->stopAnswering();
            // Its quit ends while the second start waits.
            QTimer::singleShot(1000, this, [&first] { first.reset(); });
        }

        SingleInstance second(root);
        QCOMPARE(second.acquire(), firstQuits);
        QCOMPARE(activations.count(), firstQuits ? 0 : 1);
        if (firstQuits) {
            QVERIFY(!first);
            // Now the running copy: the next start gives way to it.
            QSignalSpy raised(&second, &SingleInstance::activationRequested);
            SingleInstance third(root);
            QVERIFY(!third.acquire());
            QCOMPARE(raised.count(), 1);
        }
    }

    void lockIsTakenOverAfterTheFirstCopyEnds()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("MireloNative"));
        {
            SingleInstance first(root);
            QVERIFY(first.acquire());
        }
        SingleInstance next(root);
        QVERIFY(next.acquire());
    }

    void lockThatCannotBeTaken_data()
    {
        QTest::addColumn<QString>("blocker"); // a plain file in the way
        QTest::newRow("data folder is a file") << "MireloNative";
        QTest::newRow("a folder above is a file") << "parent";
        QTest::newRow("lock file is a folder") << "MireloNative/mirelo.lock";
    }
    // Not another copy: the caller must say so rather than quietly quit.
    void lockThatCannotBeTaken()
    {
        QFETCH(QString, blocker);
        QTemporaryDir dir;
        const QString root = dir.filePath(blocker == QLatin1String("parent") ? QStringLiteral("parent/MireloNative")
                                                                             : QStringLiteral("MireloNative"));
        if (blocker.endsWith(QLatin1String(".lock"))) {
            QVERIFY(QDir().mkpath(dir.filePath(blocker) + QStringLiteral("/inside")));
        } else {
            QFile file(dir.filePath(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SingleInstance instance(root);
        QVERIFY(!instance.acquire());
        QVERIFY2(!instance.errorString().isEmpty(), "reported as another running copy");
        QVERIFY(instance.errorString().contains(blocker.endsWith(QLatin1String(".lock")) ? instance.lockFilePath() : root));
    }

    void anotherCopyIsNoError()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("MireloNative"));
        SingleInstance first(root);
        QVERIFY(first.acquire());
        SingleInstance second(root);
        QVERIFY(!second.acquire());
        QCOMPARE(second.errorString(), QString());
    }

    void startReportsALockThatCannotBeTaken()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("data"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
        MireloApplication app;
        const bool started = app.start();
        if (wasSet)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
        QVERIFY(!started);
        QVERIFY(!app.window());
        QVERIFY(app.startError().contains(blocker));

        // The reason reaches a desktop user too, in a box the exit waits for.
        const QStringList shown = shownStartError(app, QString());
        QCOMPARE(shown.value(0), QStringLiteral("Mirelo"));
        const QString shownText = shown.mid(1).join(QLatin1Char('\n'));
        QVERIFY2(shownText.contains(QStringLiteral("无法启动")) && shownText.contains(blocker), qPrintable(shownText));
    }

    // Qt names the folders by text, in which a name that is not UTF-8 reads
    // as U+FFFD and leads to a look-alike: the start is refused, on screen,
    // and nothing is made, beside the home folder or in it.
    void folderWhoseNameIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("variable"); // the one that leads to it
        QTest::addColumn<bool>("besideBlocked");  // the look-alike of the home folder cannot be made
        QTest::addColumn<QString>("folder");      // what the message calls it
        QTest::addColumn<QString>("shownPath");   // below the test's own folder
        QTest::newRow("home") << QByteArray("HOME") << false << "数据文件夹" << "h\\xE9me/.local/share";
        // As in /home, which only root may write to.
        QTest::newRow("home, nothing can be made beside it")
            << QByteArray("HOME") << true << "数据文件夹" << "h\\xE9me/.local/share";
        QTest::newRow("data folder") << QByteArray("XDG_DATA_HOME") << false << "数据文件夹" << "home/f\\xE9";
        QTest::newRow("settings folder") << QByteArray("XDG_CONFIG_HOME") << false << "设置文件夹" << "home/f\\xE9";
        QTest::newRow("cache folder") << QByteArray("XDG_CACHE_HOME") << false << "缓存文件夹" << "home/f\\xE9";
    }
    void folderWhoseNameIsNotUtf8()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, besideBlocked);
        QFETCH(QString, folder);
        QFETCH(QString, shownPath);
        const QList<QByteArray> folders{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
        KeptEnvironment kept(folders);
        DesktopHome desktop(variable == "HOME" ? QByteArray("h\xe9me") : QByteArray("home"), QByteArray());
        QVERIFY(desktop.isReady());
        for (const QByteArray &name : folders)
            qunsetenv(name.constData());
        const QByteArray root = desktop.path().left(desktop.path().lastIndexOf('/'));
        if (variable != "HOME") {
            const QByteArray path = desktop.path() + "/f\xe9";
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            qputenv(variable.constData(), path);
        }
        if (besideBlocked) {
            // Permissions do not stop root: a file stands in the way instead.
            const QByteArray lookAlike = root + "/h\xef\xbf\xbdme";
            std::FILE *file = std::fopen(lookAlike.constData(), "w");
            QVERIFY(file && std::fclose(file) == 0);
        }
        const QList<QByteArray> beside = desktop.besideIt();
        const QList<QByteArray> inside = desktop.entries();

        MireloApplication app;
        QVERIFY(!app.start());
        QVERIFY(!app.window());
        QCOMPARE(desktop.besideIt(), beside);
        QCOMPARE(desktop.entries(), inside);
        const QString reason = QStringLiteral("%1的名称无法使用（不是 UTF-8 编码）：%2")
                                   .arg(folder, QFile::decodeName(root) + QLatin1Char('/') + shownPath);
        QCOMPARE(app.startError(), reason);

        const QString screenshot = QStringLiteral("start-refused-%1.png").arg(QTest::currentDataTag());
        const QStringList shown = shownStartError(app, QString(screenshot).remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('-')));
        QCOMPARE(shown, (QStringList{"Mirelo", "Mirelo 无法启动。", reason}));
    }

    void windowAndCommand()
    {
        MireloApplication app;
        QVERIFY(app.start());
        QVERIFY(QFile::exists(QDir(MireloApplication::dataRoot()).filePath(QStringLiteral("mirelo.lock"))));
        QWidget *window = app.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Mirelo"));

        QAction *command = app.copyAnswerAction();
        QCOMPARE(command->text(), QStringLiteral("复制当前答案"));
        QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
        QCOMPARE(command->shortcutContext(), Qt::ApplicationShortcut);
        QSignalSpy triggered(command, &QAction::triggered);

        // Shortcuts go to the active window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(triggered.count(), 1);

        // A window-modal sheet takes the keyboard; the command still works.
        QDialog sheet(window);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTest::keyClick(&sheet, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(triggered.count(), 2);
        sheet.close();
        QTRY_VERIFY(window->isActiveWindow());

        // The settings sheet too, with the keyboard focus on one of its controls.
        auto *rootView = window->findChild<RootView *>();
        QVERIFY(rootView);
        rootView->setShowingSettings(true);
        QDialog *settings = rootView->settingsSheet();
        QVERIFY(settings);
        settings->activateWindow();
        QTRY_VERIFY(settings->isActiveWindow());
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && settings->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(triggered.count(), 3);
        settings->close();

        // While this copy runs, another start gives way.
        MireloApplication second;
        QVERIFY(!second.start());
        QVERIFY(!second.window());
    }

    // Qt's own texts speak the program's language: a text field's context
    // menu, for one, in the application as started.
    void textFieldMenusAreInChinese()
    {
        MireloApplication app;
        QVERIFY(app.start());
        QLineEdit field(app.window());
        field.setText(QStringLiteral("text"));
        field.selectAll();
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList captions;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                captions.append(action->text().section(QLatin1Char('\t'), 0, 0));
        }
        QVERIFY(captions.size() >= 7);
        static const QRegularExpression chinese(QStringLiteral("\\p{Han}"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        for (const QString &caption : std::as_const(captions))
            QVERIFY2(caption.contains(chinese), qPrintable(captions.join(QLatin1String(" | "))));
    }
};

QTEST_MAIN(TestMireloApplication)
#include "tst_mireloapplication.moc"
