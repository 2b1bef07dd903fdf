#include "QtFileChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives the real dialog: once it is up, `act` inspects and closes it.
static void whenDialogShows(std::function<void(QFileDialog *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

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
    whenDialogShows([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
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
    whenDialogShows([&](QFileDialog *dialog) {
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
    whenDialogShows([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(file);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
    const QStringList wanted{QStringLiteral("问答文件 (*.csv *.json)"), QStringLiteral("JSON (*.json)")};
    const std::optional<QString> path = m_chooser.openFile(wanted);
    QCOMPARE(filters, wanted);
    QCOMPARE(path, std::optional<QString>(file));
}

void TestQtFileChooser::cancelGivesNothing()
{
    whenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(m_chooser.openFile({}), std::nullopt);
    whenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(m_chooser.saveFile(QStringLiteral("x.csv"), {}), std::nullopt);
}

QTEST_MAIN(TestQtFileChooser)
#include "tst_qtfilechooser.moc"
