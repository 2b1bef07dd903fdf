#include "MallocArenas.h"
#include "MireloApplication.h"
#include "QuitSignals.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    MallocArenas::shareOne(); // before the first thread
    QApplication app(argc, argv);
    // Outlives the application object: a second signal while that winds
    // down does not cut its last writes short.
    std::unique_ptr<QuitSignals> quitSignals;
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
    return app.exec();
}
