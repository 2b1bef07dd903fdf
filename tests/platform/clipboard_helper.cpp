// Stand-in for another desktop program in the clipboard and workspace
// tests: it shows a window and, when given formats, owns the clipboard
// with all of them at once.
//   clipboard_helper [--window TITLE]... [FORMAT=VALUE | FORMAT=@FILE]...
// Each --window is one more window ("--title" would be taken by Qt itself).
// Prints "ready" once both are done, and stays until killed.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRasterWindow>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList titles;
    auto *data = new QMimeData;
    bool anyFormat = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--window" && i + 1 < args.size()) {
            titles.append(args.at(++i));
            continue;
        }
        const qsizetype eq = args.at(i).indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString format = args.at(i).left(eq);
        const QString value = args.at(i).mid(eq + 1);
        QByteArray bytes = value.toUtf8();
        if (value.startsWith(u'@')) {
            QFile file(value.mid(1));
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            bytes = file.readAll();
        }
        data->setData(format, bytes);
        anyFormat = true;
    }

    if (titles.isEmpty())
        titles.append(QStringLiteral("clipboard helper"));
    std::vector<std::unique_ptr<QRasterWindow>> windows;
    for (const QString &title : std::as_const(titles)) {
        windows.push_back(std::make_unique<QRasterWindow>());
        windows.back()->setTitle(title);
        windows.back()->resize(200, 100);
        windows.back()->show();
    }
    QTimer::singleShot(0, &app, [&] {
        if (anyFormat)
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        else
            delete data;
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
