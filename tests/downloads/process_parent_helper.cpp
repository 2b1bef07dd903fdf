// Starts one program through the application's process runner, in a scratch
// folder, and waits: a test kills this helper as the application could die.
// When the program ends first, the helper ends once the scratch folder's
// cleanup (and the sweep) are done, with the program's status.
// Usage: process_parent_helper [--sweep NAMES] SCRATCH_FOLDER PROGRAM [ARGUMENTS...]
// where NAMES is the pattern of the scratch folders beside it to sweep.
#include "QtProcessRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    ProcessLaunch launch;
    if (args.size() >= 2 && args[0] == QLatin1String("--sweep")) {
        launch.scratchFolderNames = QRegularExpression(args[1]);
        args = args.mid(2);
    }
    if (args.size() < 2)
        return 2;
    QtProcessRunner runner;
    launch.scratchFolder = QFile::encodeName(args[0]);
    launch.program = args[1];
    launch.arguments = args.mid(2);
    QString error;
    ChildProcess *process = runner.start(launch, &error);
    if (!process) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(process, &ChildProcess::exited, &app, [](const ProcessExit &exit) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::exit(exit.status);
    });
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
