#include "MireloApplication.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MireloApplication mirelo;
    if (!mirelo.start()) {
        if (mirelo.startError().isEmpty())
            return 0; // another copy is running and has been asked to come forward
        mirelo.reportStartError();
        return 1;
    }
    return app.exec();
}
