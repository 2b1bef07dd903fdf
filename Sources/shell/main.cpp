#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Mirelo"));
    label.setWindowTitle(QStringLiteral("Mirelo"));
    label.resize(415, 620);
    label.show();
    return app.exec();
}
