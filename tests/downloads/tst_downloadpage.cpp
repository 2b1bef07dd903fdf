/*
 * Drives a shown DownloadPage with key strokes, mouse clicks and accessibility presses, and checks
 * what its rows put on screen. A typed link starts a task, the fake runner records the start, and
 * the test plays the child process by writing output lines and an exit code to it; the row's
 * label, bar and buttons must follow. The page and the runner are new for each test, while the
 * folder, settings and opener are shared, so init() puts back what an earlier test changed. Where
 * several downloads run, the order of starts matters: the runner's last() is the latest one, and
 * the newest row is on top.
 */
#include "DesktopHome.h"
#include "DownloadManager.h"
#include "DownloadOutputParser.h"
#include "DownloadPage.h"
#include "DownloadTaskRow.h"
#include "LineLimitedLabel.h"
#include "FakeDesktopOpener.h"
#include "FakeProcessRunner.h"
#include "FakeSettingsStore.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// What a screen reader's "press" does; Qt answers it with an animated click.
void press(QAbstractButton *button)
{
    // A QVERIFY that fails in a helper returns from the helper alone: the test is marked as
    // failed, but its caller carries on with the next line.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface && iface->actionInterface());
    // The spy is in place before the action, and the wait is needed because the animated click
    // emits clicked() from a timer, after doAction() has returned.
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(clicked.wait(2000));
}

QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Asked relative to the window, so a label inside a hidden container is left out although
        // it is not hidden itself.
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// The tooltip on screen, if one is shown.
QLabel *shownToolTip()
{
    // Qt keeps its tooltip class private, so it can be found only by its class name among the
    // top-level widgets. It derives from QLabel, which is why the cast works.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

// The text a label puts on screen: in Qt::AutoText, anything that looks like
// HTML is rendered as such.
QString renderedText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    // Going through a document drops tags and resolves entities: "<b>a</b> &amp; b" comes back as
    // "a & b". Comparing the result with the raw string therefore fails when markup was rendered.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

class TestDownloadPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeSettingsStore m_settings;
    FakeDesktopOpener m_opener;
    // Declared before the page, so that it is destroyed after it: the page is given a plain
    // pointer to this runner.
    std::unique_ptr<FakeProcessRunner> m_runner;
    std::unique_ptr<DownloadPage> m_page;

    QLineEdit *field() const { return m_page->findChild<QLineEdit *>(); }
    QPushButton *startButton() const
    {
        // Found by its caption. A changed caption gives null here, which the callers dereference
        // without a check.
        for (QPushButton *b : m_page->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("开始下载"))
                return b;
        }
        return nullptr;
    }
    QList<DownloadTaskRow *> rows() const
    {
        QList<DownloadTaskRow *> list;
        // Rows scrolled out of view still count, since isVisibleTo() looks at hidden flags and not
        // at clipping. A row hidden by the page does not.
        for (DownloadTaskRow *row : m_page->findChildren<DownloadTaskRow *>()) {
            if (row->isVisibleTo(m_page.get()))
                list << row;
        }
        // findChildren() follows the object tree, not the layout, so the rows are sorted by
        // position: first() is the top row on screen.
        std::sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        return list;
    }
    void typeAndStart(const QString &text, bool withReturn)
    {
        // The keys add to what the field already holds. Calling this twice in a row works because
        // a start empties the field; after a blank text, which stays, the next link would follow
        // the blanks.
        field()->setFocus();
        QTest::keyClicks(field(), text);
        if (withReturn)
            QTest::keyClick(field(), Qt::Key_Return);
        else
            QTest::mouseClick(startButton(), Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        m_runner = std::make_unique<FakeProcessRunner>();
        // The store outlives each test, and some tests change or remove these two keys. Without
        // this a browser stored by one data row would still be there for the row that expects
        // none.
        m_settings.setValue("downloadDirectory", m_dir.filePath("我的下载"));
        m_settings.remove("downloadBrowser");
        AppEnvironment env;
        env.settings = &m_settings;
        env.desktopOpener = &m_opener;
        env.processRunner = m_runner.get();
        m_page = std::make_unique<DownloadPage>(env);
        m_page->resize(360, 760);
        m_page->show();
        // The checks with isVisible() and the keyboard focus need a window that is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_opener.revealedFiles.clear();
    }
    // The page goes before init() replaces the runner it points to.
    void cleanup() { m_page.reset(); }

    void emptyStateAndBlankField()
    {
        QVERIFY(visibleTexts(m_page.get()).contains(QStringLiteral("还没有下载任务")));
        QVERIFY(!startButton()->isEnabled());
        // Blanks alone do not count as a link: Return starts nothing and the text stays, unlike an
        // invalid link, which is removed from the field.
        typeAndStart(QStringLiteral("   "), true);
        QCOMPARE(field()->text(), QStringLiteral("   "));
        QVERIFY(!startButton()->isEnabled());
        QVERIFY(m_runner->started.isEmpty());
        QVERIFY(rows().isEmpty());
    }

    void invalidLinkShowsTheErrorAndEmptiesTheField()
    {
        typeAndStart(QStringLiteral("ftp://example.com/v"), false);
        QVERIFY(visibleTexts(m_page.get()).contains(QStringLiteral("请输入有效的 http 或 https 链接。")));
        QCOMPARE(field()->text(), QString());
        QVERIFY(rows().isEmpty());
        // Typing does not clear it; the next good start does.
        typeAndStart(QStringLiteral("  https://example.com/v1  "), true);
        QVERIFY(!visibleTexts(m_page.get()).contains(QStringLiteral("请输入有效的 http 或 https 链接。")));
        QCOMPARE(field()->text(), QString());
        // One row, not two: the refused link left no record, and the blanks around the good one
        // did not make it invalid.
        QCOMPARE(rows().size(), 1);
        QVERIFY(!visibleTexts(m_page.get()).contains(QStringLiteral("还没有下载任务")));
    }

    // The settings are read at each start.
    void folderAndBrowserFromTheSettings_data()
    {
        // An invalid QVariant stands for a key that is not stored at all, which differs from a
        // stored name the page does not know. Both must give no cookie arguments.
        QTest::addColumn<QVariant>("browser");
        QTest::addColumn<QStringList>("cookieArguments");
        QTest::newRow("firefox") << QVariant("firefox") << QStringList{"--cookies-from-browser", "firefox"};
        QTest::newRow("unknown") << QVariant("Opera") << QStringList{};
        QTest::newRow("missing") << QVariant() << QStringList{};
    }
    void folderAndBrowserFromTheSettings()
    {
        QFETCH(QVariant, browser);
        QFETCH(QStringList, cookieArguments);
        if (browser.isValid())
            m_settings.setValue("downloadBrowser", browser);
        typeAndStart(QStringLiteral("https://example.com/a"), true);
        // Changed between two starts on the same page, so a folder read once at construction would
        // send the second download to the first folder.
        m_settings.setValue("downloadDirectory", m_dir.filePath("另一个"));
        typeAndStart(QStringLiteral("https://example.com/b"), true);
        QCOMPARE(m_runner->started.size(), 2);
        // Each runs in a folder of its own inside the download folder.
        QCOMPARE(QFileInfo(QFile::decodeName(m_runner->started[0]->scratchFolder)).path(), m_dir.filePath("我的下载"));
        QCOMPARE(QFileInfo(QFile::decodeName(m_runner->started[1]->scratchFolder)).path(), m_dir.filePath("另一个"));
        const QStringList args = m_runner->started[1]->arguments;
        const qsizetype at = args.indexOf("--cookies-from-browser");
        // indexOf() gives -1 when the option is absent, which becomes an empty list. Otherwise the
        // option and the value after it are compared as a pair.
        QCOMPARE(at < 0 ? QStringList{} : args.mid(at, 2), cookieArguments);
        // Newest first.
        QCOMPARE(rows().first()->task().sourceURL, QStringLiteral("https://example.com/b"));
    }

    // Without a stored folder the download goes to the one the desktop
    // names, by the bytes of its name, and no other is made.
    void defaultFolderByItsBytes()
    {
        // The byte e9 is é in Latin-1 but not valid UTF-8 here, so a path passed through a UTF-8
        // QString would come back with other bytes. The comparisons below stay in QByteArray for
        // that reason.
        DesktopHome home("me", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads-\xe9t\xe9\"");
        QVERIFY(home.isReady());
        m_settings.remove("downloadDirectory");
        typeAndStart(QStringLiteral("https://example.com/v"), true);
        QCOMPARE(m_runner->started.size(), 1);
        const QByteArray scratch = m_runner->started[0]->scratchFolder;
        QCOMPARE(scratch.left(scratch.lastIndexOf('/')), home.path() + "/Downloads-\xe9t\xe9");
        // A single entry shows that no second folder was made under a mangled form of the name.
        QCOMPARE(home.entries(), QList<QByteArray>{"Downloads-\xe9t\xe9"});
    }

    void rowFollowsItsTask()
    {
        typeAndStart(QStringLiteral("https://example.com/v"), true);
        // The pointer is kept through every step up to the removal, so updates have to change this
        // row in place. Replacing the row on each change would leave it dangling.
        DownloadTaskRow *row = rows().first();
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("正在连接…"));
        QVERIFY(row->progressBar()->isVisible());
        QCOMPARE(row->progressBar()->value(), 0);
        QVERIFY(row->cancelButton()->isVisible() && !row->revealButton()->isVisible());
        QVERIFY(row->removeButton()->isVisible());

        m_runner->last()->write("[download]  42.3% of 1MiB\n");
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("下载中 42%"));
        // The bar counts in thousandths while the label shows whole percents: 42.3% is 423 on the
        // bar and 42 in the text.
        QCOMPARE(row->progressBar()->value(), 423);

        QTest::mouseClick(row->removeButton(), Qt::LeftButton); // running: ignored
        QCOMPARE(rows().size(), 1);
        QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
        // Cancelling asks the process to terminate and shows the final state at once, before the
        // process has ended.
        QCOMPARE(m_runner->last()->terminateRequests, 1);
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("已取消"));
        QVERIFY(!row->progressBar()->isVisible());
        QVERIFY(!row->cancelButton()->isVisible() && !row->revealButton()->isVisible());
        // 143 is 128 + 15, the shell's code for an end by SIGTERM. The record can be removed once
        // this exit has been handled.
        m_runner->last()->exit(143);
        press(row->removeButton());
        QTRY_VERIFY(rows().isEmpty());
        QVERIFY(visibleTexts(m_page.get()).contains(QStringLiteral("还没有下载任务")));
    }

    void finishedRowReveals()
    {
        const QString folder = m_dir.filePath("我的下载");
        typeAndStart(QStringLiteral("https://example.com/v"), true);
        QFile file(folder + "/_ [v].mp4");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_runner->last()->write((folder + "/_ [v].mp4\n").toUtf8());
        // The saved file matters as well as the code: an exit of 0 that saved nothing ends with
        // 下载完成 instead of the message below.
        m_runner->last()->exit(0, {SavedFile{"_ [v].mp4", QUrl::fromLocalFile(folder + "/_ [v].mp4")}});
        DownloadTaskRow *row = rows().first();
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("已保存到下载目录"));
        QVERIFY(row->revealButton()->isVisible() && !row->cancelButton()->isVisible());
        QCOMPARE(row->revealButton()->toolTip(), QStringLiteral("在文件管理器中显示"));
        QTest::mouseClick(row->revealButton(), Qt::LeftButton);
        QCOMPARE(m_opener.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(folder + "/_ [v].mp4")});
        press(row->revealButton());
        // The count goes from one to two, so the mouse and the accessible press each reveal the
        // file exactly once.
        QCOMPARE(m_opener.revealedFiles.size(), 2);
        QVERIFY(m_opener.openedUrls.isEmpty());
    }

    // Removing the top row leaves the row below acting on its own task: it
    // ends with its own file (no path printed: the newest it saved) and its
    // reveal shows that file.
    void rowBelowARemovedRowKeepsItsTask()
    {
        const QString folder = m_dir.filePath("我的下载");
        typeAndStart(QStringLiteral("https://example.com/older"), true);
        // Taken now, because last() will mean the newer download after the second start.
        FakeChildProcess *older = m_runner->last();
        QDir().mkpath(folder);
        QFile file(folder + "/_ [older].mp4");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        typeAndStart(QStringLiteral("https://example.com/newer"), true);
        m_runner->last()->write("ERROR: Unsupported URL\n");
        // The failure makes the newer task final, which its remove button needs: a click on it
        // while the task runs is ignored.
        m_runner->last()->exit(1);
        QCOMPARE(rows().size(), 2);

        QTest::mouseClick(rows().first()->removeButton(), Qt::LeftButton);
        QTRY_COMPARE(rows().size(), 1);
        DownloadTaskRow *row = rows().first();
        QCOMPARE(row->task().sourceURL, QStringLiteral("https://example.com/older"));
        older->exit(0, {SavedFile{"_ [older].mp4", QUrl::fromLocalFile(folder + "/_ [older].mp4")}});
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("已保存到下载目录"));
        QCOMPARE(row->task().outputURL->toLocalFile(), folder + "/_ [older].mp4");
        QTest::mouseClick(row->revealButton(), Qt::LeftButton);
        QCOMPARE(m_opener.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(folder + "/_ [older].mp4")});
    }

    // A server's words reach the row as they are: markup in them is shown,
    // never rendered, in the row and in its tooltip.
    void serverMarkupShowsAsPlainText()
    {
        // The tags, the attribute and the entity would each look different if rendered; &amp; for
        // one would turn into a bare &.
        const QString message =
            QStringLiteral("ERROR: HTTP Error 503: <h1 style=\"color:red\">Busy &amp; down</h1><img src=x>");
        typeAndStart(QStringLiteral("https://example.com/v"), true);
        m_runner->last()->write((message + "\n").toUtf8());
        m_runner->last()->exit(1);
        LineLimitedLabel *status = rows().first()->statusLabel();
        QCOMPARE(status->text(), message);
        // Sent directly instead of hovering, which would depend on the pointer and on the tooltip
        // delay.
        QHelpEvent help(QEvent::ToolTip, status->rect().center(), status->mapToGlobal(status->rect().center()));
        QApplication::sendEvent(status, &help);
        QLabel *tip = nullptr;
        // The assignment is repeated at each poll, so tip holds the label found by the last one.
        // The check above compares the text property, which is the same whether or not it is
        // rendered; this one covers what is displayed.
        QTRY_VERIFY((tip = shownToolTip()));
        QCOMPARE(renderedText(tip), message);
    }

    void everyWholePercentShowsAsReported()
    {
        // Every value is tried because fractions are inexact: 0.29 * 100 is 28.999999999999996 in
        // a double, so plain truncation would show 28% for a reported 29%.
        for (int i = 0; i <= 100; ++i) {
            const auto fraction = DownloadOutputParser::percentage(QStringLiteral("[download] %1% of 1MiB").arg(i));
            QVERIFY(fraction);
            DownloadTask task{QUuid::createUuid(), "https://e.com", QDateTime(), "e.com", DownloadTaskState::Running,
                              std::min(*fraction, 1.0), "x", std::nullopt};
            // At zero the row shows the task's own message instead of a percentage, as it does
            // with 正在连接… right after a start.
            if (i == 0)
                QCOMPARE(DownloadTaskRow::statusText(task), QStringLiteral("x"));
            else
                QCOMPARE(DownloadTaskRow::statusText(task), QStringLiteral("下载中 %1%").arg(i));
        }
        QCOMPARE(DownloadTaskRow::wholePercent(0.423), 42);
        // Rounded down, so 100% does not appear before the download is complete.
        QCOMPARE(DownloadTaskRow::wholePercent(0.999), 99);
    }

    void queuedRow()
    {
        // The message given here must not appear: a queued row shows its state instead. The row is
        // built without a page or manager, so the state can be set directly.
        DownloadTask task{QUuid::createUuid(), "https://e.com/v", QDateTime(), "e.com", DownloadTaskState::Queued,
                          0, "正在准备…", std::nullopt};
        int cancels = 0;
        // Only the first callback counts, so a cancel button wired to one of the other two would
        // leave the count at 0.
        DownloadTaskRow row(task, [&] { ++cancels; }, [] {}, [] {});
        row.show();
        QCOMPARE(row.statusLabel()->text(), QStringLiteral("排队中"));
        QVERIFY(row.cancelButton()->isVisible() && !row.progressBar()->isVisible());
        press(row.cancelButton());
        QCOMPARE(cancels, 1);
    }

    // Every control by Tab, each with a name.
    void keyboardAndNames()
    {
        typeAndStart(QStringLiteral("https://example.com/v"), true);
        // A second link is typed but not started: with an empty field the start button is
        // disabled, and Tab skips disabled widgets.
        QTest::keyClicks(field(), QStringLiteral("https://example.com/w"));
        QList<QWidget *> reached;
        field()->setFocus();
        // More steps than the four controls checked below, which leaves room for other widgets in
        // the Tab order.
        for (int i = 0; i < 6; ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        DownloadTaskRow *row = rows().first();
        for (QWidget *w : QList<QWidget *>{field(), startButton(), row->cancelButton(), row->removeButton()}) {
            QVERIFY2(reached.contains(w), qPrintable(w->accessibleName()));
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(row->cancelButton())->text(QAccessible::Name),
                 QStringLiteral("取消下载"));
        QCOMPARE(QAccessible::queryAccessibleInterface(row->removeButton())->text(QAccessible::Name),
                 QStringLiteral("移除记录"));
        QCOMPARE(QAccessible::queryAccessibleInterface(row->statusLabel())->text(QAccessible::Name),
                 QStringLiteral("正在连接…"));
        // Uses the link still waiting in the field, so this makes the second row.
        press(startButton());
        QCOMPARE(rows().size(), 2);
    }

    void screenshotWithEveryState()
    {
        const QString folder = m_dir.filePath("我的下载");
        QDir().mkpath(folder);
        // Returns the process just started, so each download can be played to its state before or
        // after the next one begins.
        const auto start = [&](const QString &link) {
            typeAndStart(link, true);
            return m_runner->last();
        };
        FakeChildProcess *cancelled = start("https://www.bilibili.com/video/BV1xx411c7mD");
        cancelled->write("[download]  12.0% of 8.00MiB\n");
        // The newest task is first in the list, so this has to come before the next start.
        m_page->manager()->cancel(m_page->manager()->tasks().first());
        cancelled->exit(143);
        FakeChildProcess *failed = start("https://www.douyin.com/video/7300000000000000000?modal_id=1&previous_page=app");
        failed->write("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404>)\n");
        failed->exit(1);
        FakeChildProcess *done = start("https://www.xiaohongshu.com/explore/64f0c0000000000000000000");
        QFile video(folder + "/_ [64f0].mp4");
        QVERIFY(video.open(QIODevice::WriteOnly));
        video.close();
        done->write((folder + "/_ [64f0].mp4\n").toUtf8());
        done->exit(0, {SavedFile{"_ [64f0].mp4", QUrl::fromLocalFile(folder + "/_ [64f0].mp4")}});
        // Gets no output at all, which keeps it at the connecting message.
        start("https://v.example.com/watch?v=abc");
        FakeChildProcess *running = start("https://www.bilibili.com/video/BV1GJ411x7h7");
        running->write("[download]  42.3% of 12.50MiB at 2.10MiB/s ETA 00:03\n");
        // Made taller than in init() to give five rows room, then the event loop runs briefly so
        // that the layout settles before the grab.
        m_page->resize(360, 1040);
        QTest::qWait(50);

        const QImage image = m_page->grab().toImage();
        QDir().mkpath(QStringLiteral(MIRELO_SCREENSHOT_DIR));
        QVERIFY(image.save(QStringLiteral(MIRELO_SCREENSHOT_DIR "/downloads-page.png")));
        QCOMPARE(rows().size(), 5);
        QStringList statuses;
        for (DownloadTaskRow *row : rows())
            statuses << row->statusLabel()->text();
        // Newest first, so the states come in the reverse order of the starts above.
        QCOMPARE(statuses.first(), QStringLiteral("下载中 42%"));
        QCOMPARE(statuses[1], QStringLiteral("正在连接…"));
        QCOMPARE(statuses[2], QStringLiteral("已保存到下载目录"));
        QVERIFY(statuses[3].startsWith("ERROR:"));
        QCOMPARE(statuses[4], QStringLiteral("已取消"));
    }
};

// Widgets need a QApplication, which this macro creates. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDownloadPage)
#include "tst_downloadpage.moc"
