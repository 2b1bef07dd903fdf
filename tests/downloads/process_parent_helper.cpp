// Starts one program through the application's process runner, in a scratch
// folder, and waits: a test kills this helper as the application could die.
// Usage: process_parent_helper SCRATCH_FOLDER PROGRAM [ARGUMENTS...]
#include "QtProcessRunner.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QtProcessRunner runner;
    ProcessLaunch launch;
    launch.scratchFolder = args[1];
    launch.program = args[2];
    launch.arguments = args.mid(3);
    QString error;
    if (!runner.start(launch, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
