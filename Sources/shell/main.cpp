#include "MallocArenas.h"
#include "MireloApplication.h"
#include "ProcessEnd.h"
#include "QuitSignals.h"
#include "SerialTaskQueue.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    MallocArenas::shareOne(); // before the first thread
    QApplication app(argc, argv);
    // Outlives the application object: a second signal while that winds
    // down does not cut its last writes short.
    std::unique_ptr<QuitSignals> quitSignals;
    int code = 0;
    {
        MireloApplication mirelo;
        if (!mirelo.start()) {
            if (mirelo.startError().isEmpty())
                return 0; // another copy is running and has been asked to come forward
            mirelo.reportStartError();
            return 1;
        }
        // The end of the session (SIGTERM, SIGHUP) and Ctrl+C quit the way
        // closing the window does: what is still being written is written,
        // downloads stop and take their unfinished files with them. The X
        // session manager's end of session is a quit event, the same road.
        quitSignals = std::make_unique<QuitSignals>();
        QObject::connect(quitSignals.get(), &QuitSignals::received, &app, &QCoreApplication::quit);
        code = app.exec();
    }
    // Everything else is saved by now (the settings with their store). A
    // data file that did not answer left a thread inside its read: the
    // process ends without waiting for it, and without running anything
    // the thread might still reach when the read returns.
    if (SerialTaskQueue::anyGivenUp())
        ProcessEnd::now(code);
    return code;
}
