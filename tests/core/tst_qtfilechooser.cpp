#include "QtFileChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives the real dialog: while it is up, `act` inspects and closes it; it
// is called again until the dialog is gone, and a dialog that will not close
// (or a message box over it) is rejected after a few seconds, so a failing
// case never hangs the test.
class DialogDriver
{
public:
    explicit DialogDriver(std::function<void(QFileDialog *)> act)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            auto *dialog = qobject_cast<QFileDialog *>(modal);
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
        if (name.isEmpty())
            name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        dialog->setDirectory(m_dir.path());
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
    QCOMPARE(path, std::optional<QString>(m_dir.filePath(QStringLiteral("answers.csv"))));
}

void TestQtFileChooser::openReturnsTheChosenFile()
{
    const QString file = m_dir.filePath(QStringLiteral("list.json"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    QStringList filters;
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
    DialogDriver driver([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(m_chooser.openFile({}), std::nullopt);
    QCOMPARE(m_chooser.saveFile(QStringLiteral("x.csv"), {}), std::nullopt);
}

QTEST_MAIN(TestQtFileChooser)
#include "tst_qtfilechooser.moc"
