// The update section against a release manifest served on 127.0.0.1: each
// state the update service goes through, as the section shows it after a
// click on its buttons. Packages are "opened" by the fake desktop opener.
#include "FakeDesktopOpener.h"
#include "LineLimitedLabel.h"
#include "LocalHttpServer.h"
#include "QtHttpTransport.h"
#include "Screenshot.h"
#include "SettingsPage.h"
#include "SettingsSectionButton.h"
#include "Theme.h"
#include "UpdateService.h"
#include "UpdateSettingsSection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// What offer() puts behind the download URL. Served answers with bytes and stalled takes the
// request but holds the answer back until closeStalled(). The other two register nothing for the
// path, so a download of it fails.
enum class Package { none, served, missing, stalled };

const QString kOpened = QStringLiteral("更新包已打开，请按系统提示完成安装。");

// Without a value the notes key is left out altogether, while an empty string is written as an
// empty value. The tests expect both to show no notes.
QByteArray manifest(const QString &version, const QString &url, const std::optional<QString> &notes)
{
    QJsonObject o{{"version", version}, {"downloadURL", url}};
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    return QJsonDocument(o).toJson();
}

// Maps a widget's rectangle into the section's coordinates, so that widgets with different parents
// can be compared. The section must be an ancestor of the widget, as mapTo() requires.
QRect inSection(const QWidget *widget, const QWidget *section)
{
    return QRect(widget->mapTo(section, QPoint(0, 0)), widget->size());
}

QColor textColour(const QWidget *label)
{
    return label->palette().color(QPalette::WindowText);
}

// One page on one update service, with its own server and folder, built anew for each test or data
// row so that nothing carries over. The order of members matters: page and service come last and
// are destroyed first, while the server, transport and opener they use still exist.
struct UpdateRig
{
    LocalHttpServer server;
    QtHttpTransport transport;
    FakeDesktopOpener opener;
    QTemporaryDir root;
    std::unique_ptr<UpdateService> service;
    std::unique_ptr<SettingsPage> page;
    UpdateSettingsSection *section = nullptr;

    // Leaves the page open on the update section. When not configured, the service gets an empty
    // manifest URL. Downloads go to a folder inside the temporary directory, so they vanish with
    // the rig. The section stays null if the page has another widget there.
    explicit UpdateRig(bool configured = true, const QString &currentVersion = QStringLiteral("1.2"))
    {
        service = std::make_unique<UpdateService>(
            transport, opener, configured ? server.url(QStringLiteral("/manifest.json")) : QString(), currentVersion);
        service->setUpdateFolder(root.filePath(QStringLiteral("updates")));
        AppEnvironment env;
        env.updateService = service.get();
        page = std::make_unique<SettingsPage>(env, [] {});
        page->show();
        QTest::mouseClick(page->sectionButton(SettingsSection::update), Qt::LeftButton);
        section = qobject_cast<UpdateSettingsSection *>(page->sectionContent(SettingsSection::update));
    }

    // Publishes a release; it must run before check(). The package path comes from the version, so
    // "1.3" gives /Mirelo-1.3.deb, a path that installing() spells out again to end its stalled
    // download.
    void offer(const QString &version, const std::optional<QString> &notes, Package package)
    {
        const QString path = QStringLiteral("/Mirelo-%1.deb").arg(version);
        server.serve(QStringLiteral("/manifest.json"), 200, manifest(version, server.url(path), notes));
        if (package == Package::served)
            server.serve(path, 200, "package bytes");
        else if (package == Package::stalled)
            server.stall(path);
    }
    // Clicks and waits until the service is no longer checking. True means only that the check
    // ended within 30 seconds, not that it succeeded; callers read the outcome from the labels.
    bool check()
    {
        QTest::mouseClick(section->checkButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !service->isChecking(); }, 30000);
    }
    // Only clicks and returns while the download runs. The service counts as installing as soon as
    // the click returns, so a following wait for !isInstalling() cannot pass before the download
    // has begun.
    void install() { QTest::mouseClick(section->installButton(), Qt::LeftButton); }
    // Asks whether the widget would show if the page did, so the answer depends neither on the
    // window being exposed nor on what the pane has scrolled out of view.
    bool shows(QWidget *w) const { return w->isVisibleTo(page.get()); }
};

} // namespace

// QTest columns store their values in QVariant, which needs these types declared. The macro has to
// stand at global scope, outside the unnamed namespace that holds Package.
Q_DECLARE_METATYPE(Package)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSettingsUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idle()
    {
        UpdateRig rig(true, QString()); // no version in the build
        UpdateSettingsSection *s = rig.section;
        QVERIFY(s);
        QCOMPARE(s->versionLabel()->text(), QStringLiteral("v0.2.0"));
        QVERIFY(!rig.shows(s->releaseBox()));
        QVERIFY(!rig.shows(s->installButton()));
        QCOMPARE(s->checkButton()->text(), QStringLiteral("检查更新"));
        QCOMPARE(s->checkButton()->accessibleName(), QStringLiteral("检查更新"));
        QVERIFY(s->checkButton()->isEnabled());
        QVERIFY(!rig.shows(s->statusLabel())); // no status yet: the hint follows the button
        QVERIFY(rig.server.requestedPaths.isEmpty()); // showing the section checks nothing
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-idle.png"));
    }

    // Versions are measured against the rig's default of 1.2: "1.2.0" counts as the same release
    // although the text differs, 1.1 is older, 1.3 and 2.0 are newer. The status column holds the
    // start of the expected text, since a failure message goes on with its reason.
    void afterACheck_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("version"); // served in the manifest; empty: the manifest is missing
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("status");
        QTest::newRow("not configured") << false << "" << std::optional<QString>() << false
                                        << "更新服务尚未配置，请先在发布服务器提供更新清单。";
        QTest::newRow("up to date") << true << "1.2.0" << std::optional<QString>("小修复") << false << "当前已是最新版本";
        QTest::newRow("older release") << true << "1.1" << std::optional<QString>() << false << "当前已是最新版本";
        QTest::newRow("newer with notes") << true << "1.3" << std::optional<QString>("修复若干问题") << true
                                          << "发现新版本 v1.3";
        QTest::newRow("newer without notes") << true << "1.3" << std::optional<QString>() << true << "发现新版本 v1.3";
        QTest::newRow("newer, empty notes") << true << "2.0" << std::optional<QString>("") << true << "发现新版本 v2.0";
        QTest::newRow("check failed") << true << "" << std::optional<QString>() << false << "检查更新失败：";
    }
    void afterACheck()
    {
        QFETCH(bool, configured);
        QFETCH(QString, version);
        QFETCH(std::optional<QString>, notes);
        QFETCH(bool, newer);
        QFETCH(QString, status);
        UpdateRig rig(configured);
        // For the "check failed" row nothing is registered, so the manifest request itself fails.
        if (!version.isEmpty())
            rig.offer(version, notes, Package::served);
        QVERIFY(rig.check());
        UpdateSettingsSection *s = rig.section;

        QVERIFY2(s->statusLabel()->text().startsWith(status), qPrintable(s->statusLabel()->text()));
        QVERIFY(rig.shows(s->statusLabel()));
        // Mint marks a known newer release. A failed check is muted here because none was found
        // before; checkRunning() shows the same failure in mint after a release was found.
        QCOMPARE(textColour(s->statusLabel()), newer ? Theme::mint() : Theme::mutedInk());
        QCOMPARE(rig.shows(s->releaseBox()), newer);
        QCOMPARE(rig.shows(s->installButton()), newer);
        if (newer) {
            QCOMPARE(s->releaseTitle()->text(), QStringLiteral("发现新版本 v") + version);
            // Empty notes count as no notes: the label is hidden rather than left as a blank line.
            QCOMPARE(rig.shows(s->notesLabel()), notes && !notes->isEmpty());
            if (notes && !notes->isEmpty())
                QCOMPARE(s->notesLabel()->text(), *notes);
            QCOMPARE(s->installButton()->text(), QStringLiteral("下载并更新"));
            QCOMPARE(s->installButton()->accessibleName(), QStringLiteral("下载并更新"));
            QVERIFY(s->installButton()->isEnabled());
        }
        QVERIFY(s->checkButton()->isEnabled());
        // Turns the row name into a file name: "newer, empty notes" first becomes
        // "newer,-empty-notes" and then, without its comma, "newer-empty-notes".
        QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-%1.png").arg(tag.remove(QLatin1Char(','))));
    }

    // While a check runs its button waits; a known newer release can still be installed.
    void checkRunning()
    {
        // Two checks are needed: the first finds 1.3, the second hangs on the manifest so that the
        // running state can be looked at.
        UpdateRig rig;
        rig.offer(QStringLiteral("1.3"), std::nullopt, Package::served);
        QVERIFY(rig.check());
        rig.server.stall(QStringLiteral("/manifest.json"));
        QTest::mouseClick(rig.section->checkButton(), Qt::LeftButton);
        // Read straight after the click with no event loop in between, so the service has to enter
        // the checking state within the click itself.
        QVERIFY(rig.service->isChecking());
        QCOMPARE(rig.section->checkButton()->text(), QStringLiteral("正在检查…"));
        QVERIFY(!rig.section->checkButton()->isEnabled());
        QCOMPARE(rig.section->statusLabel()->text(), QStringLiteral("正在检查更新…"));
        QVERIFY(rig.shows(rig.section->installButton()));
        QVERIFY(rig.section->installButton()->isEnabled());
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-checking.png"));
        // Ended from the server's side (a retry gets an error, not another stall).
        rig.server.serve(QStringLiteral("/manifest.json"), 500, "");
        rig.server.closeStalled();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isChecking(), 30000);
        // The failed check leaves the release found before.
        QVERIFY(rig.section->statusLabel()->text().startsWith(QStringLiteral("检查更新失败：")));
        // The colour follows the release that is still known, not the outcome of the last check.
        QCOMPARE(textColour(rig.section->statusLabel()), Theme::mint());
        QVERIFY(rig.shows(rig.section->releaseBox()));
        QVERIFY(rig.section->checkButton()->isEnabled());
    }

    void installing()
    {
        UpdateRig rig;
        // The manifest is answered but the package is held back, which keeps the service in its
        // downloading state while the section is examined.
        rig.offer(QStringLiteral("1.3"), QStringLiteral("修复若干问题"), Package::stalled);
        QVERIFY(rig.check());
        rig.install();
        QVERIFY(rig.service->isInstalling());
        UpdateSettingsSection *s = rig.section;
        QCOMPARE(s->installButton()->text(), QStringLiteral("正在下载…"));
        QVERIFY(!s->installButton()->isEnabled());
        // Both buttons are blocked during a download, so neither a check nor a second install can
        // start from here.
        QVERIFY(!s->checkButton()->isEnabled());
        QCOMPARE(s->statusLabel()->text(), QStringLiteral("正在下载 v1.3…"));
        QCOMPARE(textColour(s->statusLabel()), Theme::mint());
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-installing.png"));
        // The new answer is set before the held connection is closed, so a repeated request gets
        // an error and the install can end.
        rig.server.serve(QStringLiteral("/Mirelo-1.3.deb"), 500, "");
        rig.server.closeStalled();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isInstalling(), 30000);
        QVERIFY(s->checkButton()->isEnabled());
    }

    void installEnds_data()
    {
        QTest::addColumn<Package>("package");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("status");
        QTest::newRow("package opened") << Package::served << true << kOpened;
        QTest::newRow("download failed") << Package::missing << false << "下载更新失败：";
    }
    void installEnds()
    {
        QFETCH(Package, package);
        QFETCH(bool, opened);
        QFETCH(QString, status);
        UpdateRig rig;
        rig.offer(QStringLiteral("1.3"), QStringLiteral("修复若干问题"), package);
        QVERIFY(rig.check());
        rig.install();
        // Waits for the end of the install either way; the status text and the opener's list then
        // tell success from failure.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isInstalling(), 30000);
        UpdateSettingsSection *s = rig.section;
        QVERIFY2(s->statusLabel()->text().startsWith(status), qPrintable(s->statusLabel()->text()));
        // Mint even after a failed download, because 1.3 is still newer than the running 1.2.
        QCOMPARE(textColour(s->statusLabel()), Theme::mint());
        QCOMPARE(rig.opener.openedUrls.size(), opened ? 1 : 0);
        // The release stays newer than this build: box and button stay, ready again.
        QVERIFY(rig.shows(s->releaseBox()));
        QVERIFY(rig.shows(s->installButton()));
        QVERIFY(s->installButton()->isEnabled());
        QCOMPARE(s->installButton()->text(), QStringLiteral("下载并更新"));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-%1.png").arg(tag));
        if (opened) {
            // The opener must get the downloaded copy on disk, not the address it came from.
            QVERIFY(rig.opener.openedUrls.first().isLocalFile());
            // Pressing it again downloads the package again.
            rig.install();
            QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isInstalling(), 30000);
            // A count of two shows that the second press went through download and opening again
            // instead of ending early.
            QCOMPARE(rig.opener.openedUrls.size(), 2);
        }
    }

    // Notes beyond three lines show their first three, cut at the end.
    void longNotes()
    {
        UpdateRig rig;
        const QString notes = QStringLiteral("本次更新修复了剪贴板历史在某些情况下无法保存图片的问题，").repeated(8);
        // The package is left out on purpose: the install further down then fails and adds its
        // message below the long notes.
        rig.offer(QStringLiteral("1.3"), notes, Package::missing);
        QVERIFY(rig.check());
        LineLimitedLabel *label = rig.section->notesLabel();
        // The label keeps the full text; the cut applies only to the lines it paints.
        QCOMPARE(label->text(), notes);
        // Uses the width inside the margins, so the text is broken as it is on screen.
        const QStringList lines = label->visibleLines(label->contentsRect().width());
        QCOMPARE(lines.size(), 3);
        // U+2026 is the ellipsis that marks the cut.
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The height settles only after a layout pass, so it is polled. With a line spacing of 17
        // pixels, three lines must come to exactly 51.
        QTRY_COMPARE(label->height(), 3 * QFontMetrics(label->font()).lineSpacing());
        // With a failure text under it all, the section still ends above "完成".
        rig.install();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isInstalling(), 30000);
        QVERIFY(rig.section->statusLabel()->text().startsWith(QStringLiteral("下载更新失败：")));
        // Delivers the waiting layout requests now; otherwise the positions read below could still
        // be those from before the failure text appeared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Takes the hint as the last label found in the section. The text check that follows
        // catches a change in that order.
        QLabel *hint = rig.section->findChildren<QLabel *>().last();
        QCOMPARE(hint->text(), QStringLiteral("有新版本时，主页面右下角的设置图标会显示红点。"));
        const QRect hintOnPage(hint->mapTo(rig.page.get(), QPoint()), hint->size());
        QVERIFY(hintOnPage.bottom() < rig.page->doneButton()->mapTo(rig.page.get(), QPoint()).y());
        // For a wrapped label this is the height its text needs at the current width, so equality
        // means no line is cut off.
        QCOMPARE(hint->height(), hint->heightForWidth(hint->width()));
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-long-notes.png"));
    }

    // Three lines of notes with a long failure under them: every text keeps
    // its whole lines, one under the other, and what the pane cannot hold
    // is scrolled to. Notes are shown as typed, markup and all.
    void releaseBoxKeepsWholeLines_data()
    {
        // The middle line of the short notes contains a bold tag. If it were read as markup, the
        // tag would vanish from the text and the comparison with the source lines would fail.
        QTest::addColumn<QString>("notes");
        // Lines expected on screen, not in the text: the sentence repeated eight times is limited
        // to three.
        QTest::addColumn<int>("noteLines");
        QTest::addColumn<bool>("longFailure");
        const QString three = QStringLiteral("修复：图片有时无法保存\n新增：<b>网址</b>分类\n改进：启动更快");
        const QString long_ = QStringLiteral("本次更新修复了剪贴板历史在某些情况下无法保存图片的问题，").repeated(8);
        QTest::newRow("three lines, long failure") << three << 3 << true;
        QTest::newRow("three lines, short failure") << three << 3 << false;
        QTest::newRow("long notes, long failure") << long_ << 3 << true;
        QTest::newRow("one line, long failure") << QStringLiteral("小修复") << 1 << true;
    }
    void releaseBoxKeepsWholeLines()
    {
        QFETCH(QString, notes);
        QFETCH(int, noteLines);
        QFETCH(bool, longFailure);
        UpdateRig rig;
        // A long failure is to come from the folder, so the package itself must be available. The
        // short one comes from a package that is not there.
        rig.offer(QStringLiteral("1.3"), notes, longFailure ? Package::served : Package::missing);
        if (longFailure) {
            // A file stands where a folder of the update folder's path should be.
            QFile blocker(rig.root.filePath(QStringLiteral("blocked")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            // The file stays on disk after this block closes it, so "blocked" cannot become a
            // folder and the install fails. The name repeated eight times makes the path long, and
            // the status is expected to take at least three lines. This replaces the folder set by
            // the rig and must come before the install.
            rig.service->setUpdateFolder(rig.root.filePath(QStringLiteral("blocked/")
                                                           + QStringLiteral("很长的更新目录名称/").repeated(8)
                                                           + QStringLiteral("updates")));
        }
        QVERIFY(rig.check());
        rig.install();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service->isInstalling(), 30000);
        UpdateSettingsSection *s = rig.section;
        QLabel *status = s->statusLabel();
        QVERIFY2(status->text().startsWith(QStringLiteral("下载更新失败：")), qPrintable(status->text()));
        // Each pass of posted layout requests carries a change one level up.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int lineHeight = QFontMetrics(status->font()).lineSpacing();
        // Guards the test's own setup: if the message were short, the crowded layout would not be
        // tested.
        if (longFailure)
            QVERIFY2(status->height() >= 3 * lineHeight, qPrintable(status->text()));

        LineLimitedLabel *notesLabel = s->notesLabel();
        // Asks the label how it breaks the text at its present width, so the check does not depend
        // on the fonts installed.
        const QStringList shown = notesLabel->visibleLines(notesLabel->contentsRect().width());
        QCOMPARE(shown.size(), noteLines);
        QCOMPARE(notesLabel->height(), noteLines * QFontMetrics(notesLabel->font()).lineSpacing());
        if (notes.contains(QLatin1Char('\n'))) {
            // Whitespace at the ends of the lines is ignored. Equality then shows that each source
            // line takes exactly one shown line, with none wrapped, merged or dropped.
            QStringList trimmed;
            for (const QString &line : shown)
                trimmed << line.trimmed();
            QCOMPARE(trimmed, notes.split(QLatin1Char('\n')));
        }
        // The box is shrunk by 11 pixels on every side first, so 200 by 100 becomes 178 by 78.
        // Notes that reach into that border fail even though they are still inside the box.
        QVERIFY(inSection(s->releaseBox(), s).adjusted(11, 11, -11, -11).contains(inSection(notesLabel, s)));

        // Top to bottom without overlap, each text at its full height.
        QLabel *hint = s->findChildren<QLabel *>().last();
        // Listed in the order expected on screen, since the loop compares each entry with the one
        // before it.
        const QList<QWidget *> column{s->versionLabel(), s->releaseBox(), s->installButton(), s->checkButton(),
                                      status, hint};
        // QRect::bottom() is the last row inside: a widget at y 10 with height 20 ends at 29, so
        // the next may start at 30 but not at 29. The printed index names the lower widget of the
        // failing pair.
        for (qsizetype i = 1; i < column.size(); ++i)
            QVERIFY2(inSection(column[i - 1], s).bottom() < inSection(column[i], s).top(), qPrintable(QString::number(i)));
        QCOMPARE(status->height(), status->heightForWidth(status->width()));
        for (const QLabel *any : s->findChildren<QLabel *>()) {
            if (!any->text().isEmpty())
                QVERIFY2(any->textFormat() == Qt::PlainText, qPrintable(any->text())); // never read as markup
        }
        QCOMPARE(hint->height(), hint->heightForWidth(hint->width()));

        // Climbs parent by parent because a scroll area holds its content inside a viewport widget
        // and is not the direct parent. If there is no scroll area the walk ends at null, which
        // the check below reports.
        QWidget *ancestor = s->parentWidget();
        while (ancestor && !qobject_cast<QScrollArea *>(ancestor))
            ancestor = ancestor->parentWidget();
        auto *scroll = qobject_cast<QScrollArea *>(ancestor);
        QVERIFY(scroll);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).replace(' ', '-');
        saveScreenshot(rig.page.get(), QStringLiteral("settings-update-box-%1.png").arg(tag));
        // The bottom of the section can be reached, and stays above "完成".
        scroll->ensureWidgetVisible(hint, 0, 0);
        // Taken after scrolling and relative to the viewport, so it tells whether the whole hint
        // is in view, not just part of it.
        const QRect hintInView(hint->mapTo(scroll->viewport(), QPoint(0, 0)), hint->size());
        QVERIFY(scroll->viewport()->rect().contains(hintInView));
        // The mapped point lies one row below the hint. If the hint's last row is 399, the point
        // is 400 and the button may start at 401 at the earliest.
        QVERIFY(hint->mapTo(rig.page.get(), QPoint(0, hint->height())).y()
                < rig.page->doneButton()->mapTo(rig.page.get(), QPoint()).y());
        // If nothing was scrolled, the picture would be the same as the one already saved.
        if (scroll->verticalScrollBar()->value() > 0)
            saveScreenshot(rig.page.get(), QStringLiteral("settings-update-box-%1-scrolled.png").arg(tag));
    }
};

QTEST_MAIN(TestSettingsUpdate)
#include "tst_settings_update.moc"
