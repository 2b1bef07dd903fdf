// The program as `cmake --install` puts it under a prefix: the desktop's
// menu entry starts the installed program whether or not the prefix's bin/
// is on PATH (GLib leaves out an entry whose program it cannot find), also
// from a prefix whose name needs quoting in the entry.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int code = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.code = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// What GLib makes of the entry: the program its Exec line starts, or why it leaves the entry out.
const char *glibReads = R"(
import sys
import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
try:
    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:
    info = None
if info is None:
    sys.exit('GLib leaves the entry out')
print(GLib.shell_parse_argv(info.get_commandline())[1][0], end='')
)";

} // namespace

class TestShellInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuEntryStartsTheInstalledProgram_data()
    {
        QTest::addColumn<QString>("prefix"); // a folder of the test's own
        QTest::newRow("plain") << "prefix";
        QTest::newRow("with a space") << "my programs";
        // Quoted in the entry, with `"`, `$` and `` ` `` escaped there.
        QTest::newRow("with quotes, a dollar sign and brackets") << "odd \"$HOME\" `x` 'y' (z)";
    }
    void menuEntryStartsTheInstalledProgram()
    {
        QFETCH(QString, prefix);
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
        if (run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import gi")}).code != 0)
            QSKIP("python3-gi is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(prefix);
        const Run install = run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"),
                                                                QStringLiteral(MIRELO_BUILD_DIR),
                                                                QStringLiteral("--prefix"), root});
        QVERIFY2(install.code == 0, qPrintable(install.output));
        const QString program = root + QStringLiteral("/bin/mirelo");
        QVERIFY(QFileInfo(program).isExecutable());
        const QString entry = root + QStringLiteral("/share/applications/mirelo.desktop");

        const Run validated = run(validate, {entry});
        QVERIFY2(validated.code == 0 && validated.output.isEmpty(), qPrintable(validated.output));

        // A PATH without the prefix, as the desktop's is before the next login.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        const Run glib =
            run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(glibReads), entry}, env);
        QVERIFY2(glib.code == 0, qPrintable(glib.output));
        QCOMPARE(glib.output, program);
    }
};

QTEST_GUILESS_MAIN(TestShellInstall)
#include "tst_shell_install.moc"
