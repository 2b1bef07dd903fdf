/*
 * Checks the workspace and the clipboard on a platform without X11. The workspace must report no
 * frontmost application and no activation, yet still name installed applications from their
 * desktop files. The clipboard must count its own writes and changes made directly through Qt, and
 * know whether this process owns the content.
 */
#include "QtClipboard.h"
#include "X11Workspace.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

// Without X11 (offscreen here, Wayland elsewhere) the workspace knows no
// application and never crashes; the clipboard is the in-process one.
class TestPlatformGuiOffscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workspaceWithoutX11()
    {
        X11Workspace workspace;
        QSignalSpy activated(&workspace, &Workspace::applicationActivated);
        QRasterWindow window;
        window.show();
        window.requestActivate();
        // The wait gives an activation time to arrive; checked at once, the empty spy would prove
        // nothing.
        QTest::qWait(100);
        QCOMPARE(workspace.frontmostApplication(), std::nullopt);
        QVERIFY(activated.isEmpty());

        // Names of installed applications do not need X11.
        const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
        QVERIFY(QDir().mkpath(folder));
        QFile desktop(folder + "/org.example.Offscreen.desktop");
        QVERIFY(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Off\n");
        desktop.close();
        // The workspace was created before this file was written, so the lookup has to notice it.
        QCOMPARE(workspace.applicationName("org.example.Offscreen"), QString("Off"));
    }

    void clipboardWithoutX11()
    {
        QtClipboard clipboard;
        // Later counts are compared with this one, so the test does not depend on where the
        // counter starts.
        const int before = clipboard.changeCount();
        auto data = std::make_unique<QMimeData>();
        data->setText("inside");
        data->setHtml("<b>inside</b>");
        clipboard.setMimeData(std::move(data));
        QCOMPARE(clipboard.changeCount(), before + 1);
        const ClipboardSnapshot snapshot = clipboard.snapshot();
        QCOMPARE(snapshot.text(), QString("inside"));
        QCOMPARE(snapshot.html(), QString("<b>inside</b>"));
        QVERIFY(snapshot.ownerApplication().value_or(RunningApplication{}).isCurrentProcess);

        // This goes past QtClipboard, straight to Qt, and must still move the counter by exactly
        // one. Afterwards there is neither text nor an owner.
        QGuiApplication::clipboard()->clear();
        QCOMPARE(clipboard.changeCount(), before + 2);
        QVERIFY(!clipboard.snapshot().text());
        QCOMPARE(clipboard.snapshot().ownerApplication(), std::nullopt);
    }
};

QTEST_MAIN(TestPlatformGuiOffscreen)
#include "tst_platformgui_offscreen.moc"
