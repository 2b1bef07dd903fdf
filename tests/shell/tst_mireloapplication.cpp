// The application: one running copy, the window, and the copy-answer
// command that also works while a sheet is open.
#include "MireloApplication.h"
#include "RootView.h"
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
        QString shownTitle;
        QString shownText;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            shownTitle = box->windowTitle();
            shownText = box->text() + QLatin1Char('\n') + box->informativeText();
            box->accept();
        });
        app.reportStartError();
        QCOMPARE(shownTitle, QStringLiteral("Mirelo"));
        QVERIFY2(shownText.contains(QStringLiteral("无法启动")) && shownText.contains(blocker), qPrintable(shownText));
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
