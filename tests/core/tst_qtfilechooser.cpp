/*
 * Opens the chooser's dialogs for saving, opening and picking a folder, and checks what each call
 * hands back. Such a call blocks until its dialog closes, so a test first sets up a driver whose
 * timer fires while the dialog is up; the test's lambda notes the dialog's state, fills in the
 * name field and closes it. The notes are compared once the call has returned. One temporary
 * directory and one chooser serve the whole class, so what one test creates is still there for the
 * next.
 */
#include "QtFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

// Drives the real dialog: while it is up, `act` inspects and closes it; it
// is called again until the dialog is gone, and a dialog that will not close
// (or a message box over it) is rejected after a few seconds, so a failing
// case never hangs the test.
class DialogDriver
{
public:
    // Create the driver before the blocking call and keep it alive until that call returns. `act`
    // is copied, but the lambdas passed in refer to the test's locals, which therefore have to be
    // declared before the driver.
    explicit DialogDriver(std::function<void(QFileDialog *)> act)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            // Ticks count only while a modal window is visible, so 500 of them at 10 ms are about
            // five seconds. Another modal window is rejected at its first tick, and is expected to
            // be a QDialog, as a message box is; the file dialog gets its turn again on a later
            // tick.
            if (++m_ticks > 500 || !dialog) {
                static_cast<QDialog *>(modal)->reject();
                return;
            }
            act(dialog);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    // Not reset between dialogs: a driver used for several calls shares one allowance among them.
    int m_ticks = 0;
};

class TestQtFileChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveOffersTheDefaultName();
    void saveAddsTheSuffix();
    void openReturnsTheChosenFile();
    void cancelGivesNothing();
    void folderPanel_data();
    void folderPanel();
    void folderWhoseTextLeadsElsewhere_data();
    void folderWhoseTextLeadsElsewhere();

private:
    QTemporaryDir m_dir;
    QtFileChooser m_chooser;
};

void TestQtFileChooser::saveOffersTheDefaultName()
{
    QStringList filters;
    QString name;
    DialogDriver driver([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        // Taken once, since `act` may run again after the lines below have touched the dialog, and
        // the name first offered is the one wanted.
        if (name.isEmpty())
            name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        dialog->setDirectory(m_dir.path());
        // accept() is virtual, so the call through QDialog still runs QFileDialog's own version
        // with its checks on the name.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    const std::optional<QString> path =
        m_chooser.saveFile(QStringLiteral("Mirelo问答.csv"), {QStringLiteral("逗号分隔文本 (*.csv)")});
    QCOMPARE(filters, QStringList{"逗号分隔文本 (*.csv)"});
    QCOMPARE(name, QStringLiteral("Mirelo问答.csv"));
    QCOMPARE(path, std::optional<QString>(m_dir.filePath(QStringLiteral("Mirelo问答.csv"))));
}

void TestQtFileChooser::saveAddsTheSuffix()
{
    DialogDriver driver([&](QFileDialog *dialog) {
        dialog->setDirectory(m_dir.path());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("answers"));
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    const std::optional<QString> path =
        m_chooser.saveFile(QStringLiteral("问答导入模板.csv"), {QStringLiteral("逗号分隔文本 (*.csv)")});
    // The typed name had no suffix; .csv was added to it, and the offered name left no trace.
    QCOMPARE(path, std::optional<QString>(m_dir.filePath(QStringLiteral("answers.csv"))));
}

void TestQtFileChooser::openReturnsTheChosenFile()
{
    const QString file = m_dir.filePath(QStringLiteral("list.json"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    QStringList filters;
    // Starts as a value the test does not expect, so the comparison below fails if the lambda
    // never ran.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    DialogDriver driver([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        dialog->setDirectory(m_dir.path());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("list.json"));
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    const QStringList wanted{QStringLiteral("问答文件 (*.csv *.json)"), QStringLiteral("JSON (*.json)")};
    const std::optional<QString> path = m_chooser.openFile(wanted);
    QCOMPARE(filters, wanted);
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(path, std::optional<QString>(file));
}

void TestQtFileChooser::cancelGivesNothing()
{
    // One driver closes all three dialogs in turn. The folder call reports an outcome instead of
    // an empty optional, because it has more than one way to end without a path.
    DialogDriver driver([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(m_chooser.openFile({}), std::nullopt);
    QCOMPARE(m_chooser.saveFile(QStringLiteral("x.csv"), {}), std::nullopt);
    QCOMPARE(m_chooser.chooseFolder(QStringLiteral("选择"), m_dir.path()).outcome,
             FileChooser::FolderChoice::Outcome::cancelled);
}

// The panel offers folders only, one at a time, under the caller's confirm
// title, opening at the caller's folder or the nearest one above it.
void TestQtFileChooser::folderPanel_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("opensAt");
    QTest::newRow("existing folder") << "media" << "media";
    QTest::newRow("trailing slash") << "media/" << "media";
    // Two levels are missing here, so the search has to climb more than one step to reach media.
    QTest::newRow("folder that is gone") << "media/gone/deeper" << "media";
    QTest::newRow("a file") << "media/clip.mp4" << "media";
    QTest::newRow("empty: home") << "" << "~";
    QTest::newRow("relative: home") << "relative/path" << "~";
}

void TestQtFileChooser::folderPanel()
{
    QFETCH(QString, start);
    QFETCH(QString, opensAt);
    const QString root = m_dir.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("media/sub")));
    QFile file(m_dir.filePath(QStringLiteral("media/clip.mp4")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    QString confirm;
    QString openedAt;
    DialogDriver driver([&](QFileDialog *dialog) {
        mode = dialog->fileMode();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        confirm = dialog->labelText(QFileDialog::Accept);
        // Has to be read before setDirectory, which moves the panel to media whatever the starting
        // folder was.
        openedAt = dialog->directory().absolutePath();
        dialog->setDirectory(root + QStringLiteral("/media"));
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("sub"));
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    // Empty and relative starts are passed on untouched, as they are the cases under test; the
    // others are placed under the temporary directory, "media/" becoming root + "/media/".
    const QString startPath = start.isEmpty() || start.startsWith(QLatin1String("relative"))
        ? start
        : root + QLatin1Char('/') + start;
    const FileChooser::FolderChoice chosen = m_chooser.chooseFolder(QStringLiteral("选择下载目录"), startPath);

    QCOMPARE(mode, QFileDialog::Directory);
    QVERIFY(dirsOnly);
    QCOMPARE(confirm, QStringLiteral("选择下载目录"));
    QCOMPARE(openedAt, opensAt == QLatin1String("~") ? QDir::homePath() : root + QLatin1Char('/') + opensAt);
    QCOMPARE(chosen.outcome, FileChooser::FolderChoice::Outcome::chosen);
    QCOMPARE(chosen.path, root + QStringLiteral("/media/sub"));
}

// The panel lists a name that is not UTF-8 with U+FFFD: picked that way,
// the folder must not come back as a text that names another one.
void TestQtFileChooser::folderWhoseTextLeadsElsewhere_data()
{
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<bool>("chosen"); // else: not taken, its name is not text
    // The bytes EF BF BD are U+FFFD in UTF-8, so this folder's real name and its shown name agree.
    // In the next row E9 alone is not valid UTF-8 and is shown the same way, which leaves the text
    // unable to say which of the two folders was meant.
    QTest::newRow("named with U+FFFD itself") << QList<QByteArray>{"dl-\xef\xbf\xbd"} << true;
    QTest::newRow("Latin-1 beside its look-alike") << QList<QByteArray>{"dl-\xef\xbf\xbd", "dl-\xe9"} << false;
}

void TestQtFileChooser::folderWhoseTextLeadsElsewhere()
{
    QFETCH(QList<QByteArray>, folders);
    QFETCH(bool, chosen);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // Made with mkdir from raw bytes, because a QString could not carry the E9 byte through to the
    // file system.
    for (const QByteArray &folder : std::as_const(folders))
        QVERIFY(::mkdir(QByteArray(root + '/' + folder).constData(), 0700) == 0);

    const QString shown = QStringLiteral("dl-\uFFFD");
    DialogDriver driver([&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(shown);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    const FileChooser::FolderChoice choice = m_chooser.chooseFolder(QStringLiteral("选择下载目录"), dir.path());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    std::error_code error;
    // Comes before the checks, since a failed comparison returns at once and would leave the
    // folders behind. The error_code form reports trouble without throwing.
    std::filesystem::remove_all(std::filesystem::path(root.toStdString()), error);

    if (chosen) {
        QCOMPARE(choice.outcome, FileChooser::FolderChoice::Outcome::chosen);
        QCOMPARE(choice.path, dir.path() + QLatin1Char('/') + shown);
    } else {
        QCOMPARE(choice.outcome, FileChooser::FolderChoice::Outcome::nameNotText);
        QCOMPARE(choice.path, QString());
    }
}

// Creates a QApplication, which the dialogs need as widgets.
QTEST_MAIN(TestQtFileChooser)
#include "tst_qtfilechooser.moc"
