// mirelo-devcloud: the local development cloud service. Not for production.
#include "DevCloudServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

// Returns 2 for a bad option value, 1 when the data folder or the server cannot be set up, and
// otherwise the event loop's result.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-devcloud"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local development cloud service for Mirelo. Prints the port on its first line and every SMS code it issues."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the data file."),
                                        QStringLiteral("dir"));
    const QCommandLineOption cooldownOption(QStringLiteral("sms-cooldown"),
                                            QStringLiteral("Seconds between two codes for one number (default 30)."),
                                            QStringLiteral("seconds"), QStringLiteral("30"));
    parser.addOptions({portOption, dataOption, cooldownOption});
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The cast to quint16 below would turn 65536 into 0, which means any free port, so larger
    // values are refused here.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "mirelo-devcloud: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const int cooldown = parser.value(cooldownOption).toInt(&ok);
    if (!ok || cooldown < 0) {
        std::fprintf(stderr, "mirelo-devcloud: invalid cooldown %s\n", qPrintable(parser.value(cooldownOption)));
        return 2;
    }
    QString dataDir = parser.value(dataOption);
    // The generic location has no application part, so the folder name is added by hand.
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mirelo-devcloud");
    // Also succeeds when the folder already exists.
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "mirelo-devcloud: cannot create %s\n", qPrintable(dataDir));
        return 1;
    }

    DevCloudServer server(dataDir);
    server.setRecordRequests(false); // a long-running service keeps no passwords in memory
    server.setSmsCooldownSeconds(cooldown);
    // Connected before listen(), so no issued code is missed. The flush matters when stdout is a
    // pipe, where output would otherwise wait in a buffer.
    QObject::connect(&server, &DevCloudServer::smsCodeIssued, [](const QString &phone, const QString &code) {
        std::printf("SMS code for %s: %s\n", qPrintable(phone), qPrintable(code));
        std::fflush(stdout);
    });
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "mirelo-devcloud: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The port stands alone on the first line, so a program that starts this one with --port 0 can
    // read it. Codes cannot be printed earlier, as requests are only handled once exec() runs.
    std::printf("%u\n", unsigned(server.port()));
    std::printf("mirelo-devcloud on %s, data in %s\n", qPrintable(server.baseUrl().toString()),
                qPrintable(server.dataFilePath()));
    std::fflush(stdout);
    return app.exec();
}
