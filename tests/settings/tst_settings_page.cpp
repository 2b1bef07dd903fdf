// The settings sheet as a user meets it: its frame and sidebar, the stored
// settings its toggles write (read back from the settings file) or fail to
// write, the account card, the legacy import's message and the
// always-on-top switch.
#include "AccountSettingsSection.h"
#include "BlockedWrites.h"
#include "CaptureSettingsSection.h"
#include "DownloadPathDisplay.h"
#include "DownloadSettings.h"
#include "DownloadSettingsSection.h"
#include "MenuPicker.h"
#include "ClipboardStore.h"
#include "LineLimitedLabel.h"
#include "SettingToggle.h"
#include "SettingsSheetHarness.h"
#include "Theme.h"
#include "WindowCoordinator.h"
#include "WindowSettingsSection.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

// The test tables below carry these types as columns, and column values travel through QMetaType.
Q_DECLARE_METATYPE(SettingsSection)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Top to bottom as allSettingsSections() lists them. The keyboard test also uses these names as
// Tab stops it expects in every section.
const QStringList sidebarOrder{"账号", "保存", "下载", "隐藏", "更新"};

// Searches the content of every section, shown or not, and takes the first match, so captions must
// be unique across the sheet. To click the box a test still has to show its section first. Gives
// nullptr when no caption matches.
QCheckBox *toggle(SettingsPage *page, const QString &caption)
{
    for (SettingsSection section : allSettingsSections()) {
        if (auto *box = findByText<QCheckBox>(page->sectionContent(section), caption))
            return box;
    }
    return nullptr;
}

// What a screen reader announces for a control: its name, or for a picker
// (whose name on Linux is the chosen row) the label it is labelled by.
QString caption(QWidget *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    if (accessible->role() == QAccessible::ComboBox) {
        // The loop returns on its first pass: one label is enough. A picker without any label
        // yields an empty string, which the keyboard test reports as a failure.
        for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
            return label->text(QAccessible::Name);
        return {};
    }
    return accessible->text(QAccessible::Name);
}

// The text a tooltip puts on the screen.
QString shownToolTip(const QWidget *widget)
{
    const QString tip = widget->toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The tooltip on screen, if one is shown.
QLabel *shownToolTipLabel()
{
    // QTipLabel is private to Qt, so it can only be recognised by its class name. Visibility
    // matters because a tooltip that was hidden may still exist for a while.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

// geometry() is relative to a widget's own parent, so rectangles from different parents cannot be
// compared. Mapping them all to the page makes that possible; `page` must be an ancestor of the
// widget.
QRect onPage(const QWidget *widget, const QWidget *page)
{
    return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
}

QString legacyFixture()
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/copyq-2016-compressed.dat");
}
} // namespace

// Each test works on a harness of its own, and with it on its own temporary settings file. The
// harness is not started by init, so a test can plant or block the file first and then call
// start().
class TestSettingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSheetHarness> h;

    // The sheet shown on its account section, signed in with `email`.
    SettingsPage *openAccountSection(const QString &email)
    {
        // Null when the sheet did not open; the section is clicked only after that check, since
        // the click needs a page.
        h->start(true, email);
        SettingsPage *page = h->openSheet();
        if (page)
            h->showSection(SettingsSection::account);
        return page;
    }

    // The sheet shown on its download section, over a planted settings file.
    DownloadSettingsSection *openDownloadSection(const QByteArray &planted)
    {
        // Planted before start(), which creates the settings store over this file. The result is
        // null if the sheet did not open or the content has another type.
        h->plantSettingsFile(planted);
        h->start();
        SettingsPage *page = h->openSheet();
        if (!page)
            return nullptr;
        h->showSection(SettingsSection::download);
        return qobject_cast<DownloadSettingsSection *>(page->sectionContent(SettingsSection::download));
    }

private Q_SLOTS:
    void init() { h = std::make_unique<SettingsSheetHarness>(); }
    void cleanup() { h.reset(); }

    void frameAndSidebar()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        QCOMPARE(page->size(), QSize(500, 390));
        QCOMPARE(h->sheet()->size(), QSize(500, 390));
        QCOMPARE(page->selectedSection(), SettingsSection::save);

        QStringList names;
        // Starts below zero so that a first button at the very top passes. Each further button has
        // to lie lower than the one before, which ties the visible order to the list.
        int lastTop = -1;
        for (SettingsSection section : allSettingsSections()) {
            SettingsSectionButton *button = page->sectionButton(section);
            names << button->accessibleName();
            QVERIFY(button->y() > lastTop);
            lastTop = button->y();
            QCOMPARE(button->height(), 34);
            // Exactly one button is checked when the sheet opens.
            QCOMPARE(button->isChecked(), section == SettingsSection::save);
        }
        QCOMPARE(names, sidebarOrder);
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("保存"));
        QCOMPARE(page->subtitleLabel()->text(), QStringLiteral("选择需要保存到剪贴板历史的内容"));

        const QMap<SettingsSection, QString> subtitles{
            {SettingsSection::account, "查看当前账号和退出登录"},
            {SettingsSection::download, "设置下载位置和登录浏览器"},
            {SettingsSection::hidden, "设置窗口收缩和显示方式"},
            {SettingsSection::update, "检查并安装Mirelo最新版本"},
            {SettingsSection::save, "选择需要保存到剪贴板历史的内容"},
        };
        // The map is walked in the order of its keys, not in the order written above.
        for (auto it = subtitles.cbegin(); it != subtitles.cend(); ++it) {
            h->showSection(it.key());
            QCOMPARE(page->titleLabel()->text(), rawValue(it.key()));
            QCOMPARE(page->subtitleLabel()->text(), it.value());
            QVERIFY(page->sectionContent(it.key())->isVisible());
            // Covers the old button as well as the new one: showing a section has to uncheck
            // whichever was checked before.
            for (SettingsSection other : allSettingsSections())
                QCOMPARE(page->sectionButton(other)->isChecked(), other == it.key());
        }
        // The shown section's button again: nothing changes.
        QTest::mouseClick(page->sectionButton(SettingsSection::save), Qt::LeftButton);
        QCOMPARE(page->selectedSection(), SettingsSection::save);
        QVERIFY(page->sectionButton(SettingsSection::save)->isChecked());
    }

    // A fresh sheet each time, starting on "保存".
    void reopenedSheetStartsOnSave()
    {
        h->start();
        QVERIFY(h->openSheet());
        // Leaves the starting section on purpose; a sheet that remembered its last section would
        // then fail below.
        h->showSection(SettingsSection::account);
        h->closeWithDone();
        QVERIFY(!h->root->showingSettings());
        // The first page went away with its dialog, so the pointer has to be fetched anew.
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        QCOMPARE(page->selectedSection(), SettingsSection::save);
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("保存"));
    }

    void openingAndClosingWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("planted");
        QTest::newRow("no settings file") << QByteArray();
        // "abc" is no boolean and "Chrome" is not the lower-case spelling the picker stores. A
        // sheet that tidied such values while loading them would change the file.
        QTest::newRow("values of every kind")
            << QByteArray("[General]\nalwaysOnTop=true\ncaptureImages=false\ncaptureText=abc\n"
                          "downloadBrowser=Chrome\ndownloadDirectory=/srv/media\nseparateNavigationLayout=false\n");
    }
    void openingAndClosingWritesNothing()
    {
        QFETCH(QByteArray, planted);
        if (!planted.isEmpty())
            h->plantSettingsFile(planted);
        h->start();
        QVERIFY(h->openSheet());
        // Visits every section, so a control that writes while it is being shown or filled is
        // caught too.
        for (SettingsSection section : allSettingsSections())
            h->showSection(section);
        h->closeWithDone();
        // Without a planted file none may appear; with one, the bytes must match exactly,
        // including the order of lines and values the program does not understand.
        if (planted.isEmpty())
            QVERIFY(!QFile::exists(h->settingsFile()));
        else
            QCOMPARE(h->settingsBytes(), planted);
    }

    void toggleStoresItsKeyAndNothingElse_data()
    {
        QTest::addColumn<SettingsSection>("section");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("planted");
        QTest::addColumn<bool>("shownBefore");
        // Keys that no toggle here owns. They have to survive every write unchanged.
        const QByteArray others = "[General]\nsomethingElse=1\ndownloadDirectory=/srv/media\n";
        // Adds one case: `extra` is the toggle's own line in the file, if it has one, and `before`
        // is the state the box must show at first. The suffix ", stored" keeps row names apart
        // when a key appears twice, as with captureImages.
        const auto row = [&](SettingsSection s, const char *caption, const char *key, const QByteArray &extra,
                             bool before) {
            QTest::addRow("%s%s", key, extra.isEmpty() ? "" : ", stored")
                << s << QString::fromUtf8(caption) << QString::fromLatin1(key) << (others + extra) << before;
        };
        // Without a stored value the capture switches and the double-click switch are on, and
        // always-on-top is off.
        row(SettingsSection::save, "保存文本", "captureText", {}, true);
        row(SettingsSection::save, "保存图片", "captureImages", {}, true);
        row(SettingsSection::save, "保存网址", "captureURLs", {}, true);
        row(SettingsSection::save, "保存富文本格式（HTML / RTF）", "captureRichText", {}, true);
        row(SettingsSection::hidden, "双击左侧导航空白处缩小到右侧", "doubleClickCollapseEnabled", {}, true);
        row(SettingsSection::hidden, "窗口置顶", "alwaysOnTop", {}, false);
        row(SettingsSection::save, "保存图片", "captureImages", "captureImages=false\n", false);
        row(SettingsSection::hidden, "窗口置顶", "alwaysOnTop", "alwaysOnTop=true\n", true);
        // A value of another type shows the default, and the switch replaces it.
        row(SettingsSection::save, "保存网址", "captureURLs", "captureURLs=yes\n", true);
    }
    // Flips one box three times, by mouse, by Space and by the accessibility action, and reads the
    // file after each. With captureImages shown as on, the file holds false, then true, then
    // false, and closing leaves that last false.
    void toggleStoresItsKeyAndNothingElse()
    {
        QFETCH(SettingsSection, section);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        QFETCH(QByteArray, planted);
        QFETCH(bool, shownBefore);
        h->plantSettingsFile(planted);
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(section);
        QCheckBox *box = toggle(page, caption);
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), caption);
        QCOMPARE(box->isChecked(), shownBefore);
        // Expected contents start from this snapshot and change by one key, so a write to any
        // other key shows up as a difference.
        const QMap<QString, QString> before = h->storedSettings();

        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), !shownBefore);
        QMap<QString, QString> expected = before;
        // The new text follows from what the box showed, not from what was stored:
        // "captureURLs=yes" shows as on, so the first click must write "false" over the "yes".
        expected.insert(key, shownBefore ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(h->storedSettings(), expected);

        // Space on the focused toggle is the same switch, back again; "完成" keeps it.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        expected.insert(key, shownBefore ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(h->storedSettings(), expected);
        // The accessibility action does what a click does.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QCOMPARE(accessible->text(QAccessible::Name), caption);
        // Two flips have brought the box back to its first state, and the accessible state has to
        // follow.
        QCOMPARE(bool(accessible->state().checked), shownBefore);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        expected.insert(key, shownBefore ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(h->storedSettings(), expected);
        QCOMPARE(box->isChecked(), !shownBefore);

        // Closing must neither undo the last change nor write anything more.
        h->closeWithDone();
        QCOMPARE(h->storedSettings(), expected);
    }

    // Tab reaches every control of the shown section, the sidebar and "完成",
    // each under its caption.
    void keyboardReachesEveryControl_data()
    {
        QTest::addColumn<SettingsSection>("section");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("账号") << SettingsSection::account << QStringList{"退出登录"};
        QTest::newRow("保存") << SettingsSection::save
                            << QStringList{"保存文本", "保存图片", "保存网址", "保存富文本格式（HTML / RTF）",
                                           "导入旧版Mirelo历史"};
        QTest::newRow("下载") << SettingsSection::download << QStringList{"选择", "默认下载身份"};
        QTest::newRow("隐藏") << SettingsSection::hidden << QStringList{"双击左侧导航空白处缩小到右侧", "窗口置顶"};
        QTest::newRow("更新") << SettingsSection::update << QStringList{"检查更新"};
    }
    void keyboardReachesEveryControl()
    {
        QFETCH(SettingsSection, section);
        QFETCH(QStringList, controls);
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        // Tab goes to the application's focus widget, which exists only while a window is active.
        h->sheet()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h->sheet()));
        // Space on a focused sidebar row shows its section.
        page->sectionButton(section)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->sectionButton(section), Qt::Key_Space);
        QCOMPARE(page->selectedSection(), section);

        QStringList reached;
        // More presses than there are stops: the fullest row lists 5 controls, and with 5 sidebar
        // rows and the closing button that makes 11. The focus therefore wraps around, and it does
        // not matter where it starts.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            // The focus must stay inside the sheet; a Tab that reached the window behind it would
            // fail at once.
            QVERIFY(focused && h->sheet()->isAncestorOf(focused));
            reached << caption(focused);
        }
        for (const QString &name : controls + sidebarOrder + QStringList{"完成"})
            QVERIFY2(reached.contains(name), qPrintable(name + QStringLiteral(" not in ") + reached.join('|')));
        // The other direction: no stop may lack a name, even one that the table does not list.
        for (const QString &name : std::as_const(reached))
            QVERIFY2(!name.isEmpty(), qPrintable(reached.join('|')));
    }

    void sectionButtonsForAssistiveTechnology()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(page->sectionButton(SettingsSection::update));
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("更新"));
        QVERIFY(!row->state().checked);
        // Pressing through the accessible interface has to switch the section as a click does, and
        // the same interface must then report the new state.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(page->selectedSection(), SettingsSection::update);
        QVERIFY(row->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(page->sectionButton(SettingsSection::save))->state().checked);
    }

    // Another part of the program (or the window's own menu) changes a
    // setting while the sheet is open: the toggle follows and stores nothing.
    void togglesFollowChangesMadeElsewhere()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        QCheckBox *text = toggle(page, QStringLiteral("保存文本"));
        QVERIFY(text && text->isChecked());
        // Goes straight to the store, past the sheet. The box is checked on the next line without
        // a wait, so the notice has to arrive within setValue itself.
        h->settings->setValue(QStringLiteral("captureText"), false);
        QVERIFY(!text->isChecked());
        // There was no file before, so exactly this one key may be in it; a toggle that wrote back
        // other values while following would add more.
        QCOMPARE(h->storedSettings(), (QMap<QString, QString>{{"captureText", "false"}}));
    }

    void alwaysOnTopReachesTheWindow()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(SettingsSection::hidden);
        QCheckBox *onTop = toggle(page, QStringLiteral("窗口置顶"));
        QVERIFY(onTop);
        QTest::mouseClick(onTop, Qt::LeftButton);
        // Changing window flags makes Qt hide a window until it is shown again. That is why the
        // sheet's visibility is awaited below before the second click.
        QVERIFY(h->root->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(h->storedSettings().value(QStringLiteral("alwaysOnTop")), QStringLiteral("true"));
        QTRY_VERIFY(h->sheet() && h->sheet()->isVisible()); // the sheet follows the re-shown window
        QTest::mouseClick(onTop, Qt::LeftButton);
        QVERIFY(!h->root->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Switching off stores an explicit "false" and does not remove the key.
        QCOMPARE(h->storedSettings(), (QMap<QString, QString>{{"alwaysOnTop", "false"}}));
    }

    // The double-click toggle is read at the next double-click: off, the
    // navigation's empty area does nothing; on again, it collapses.
    void doubleClickToggleTakesEffectAtTheNextDoubleClick()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(SettingsSection::hidden);
        QCheckBox *collapse = toggle(page, QStringLiteral("双击左侧导航空白处缩小到右侧"));
        // The switch is on by default, so this click turns it off.
        QTest::mouseClick(collapse, Qt::LeftButton);
        h->closeWithDone();
        QTest::mouseDClick(h->root->sidebar()->doubleClickArea(), Qt::LeftButton);
        QVERIFY(!h->fixture->coordinator->isCollapsed());

        // Closing destroyed the old page and its boxes, so both pointers are fetched again from
        // the new sheet.
        page = h->openSheet();
        h->showSection(SettingsSection::hidden);
        collapse = toggle(page, QStringLiteral("双击左侧导航空白处缩小到右侧"));
        // The reopened sheet must show the stored value, not the default.
        QVERIFY(!collapse->isChecked());
        QTest::mouseClick(collapse, Qt::LeftButton);
        h->closeWithDone();
        QTest::mouseDClick(h->root->sidebar()->doubleClickArea(), Qt::LeftButton);
        QVERIFY(h->fixture->coordinator->isCollapsed());
        // The collapse is waited out so that cleanup does not destroy the window in the middle of
        // its animation.
        QTRY_VERIFY(!h->fixture->coordinator->isAnimating());
    }

    void legacyImportMessage_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: the panel is cancelled
        QTest::addColumn<QString>("messagePrefix");
        QTest::newRow("a legacy history") << legacyFixture() << "已导入 ";
        // A missing file and an unreadable one share the prefix; the reason after it is free to
        // differ.
        QTest::newRow("a file that is gone") << "/nonexistent/legacy.dat" << "导入失败：";
        QTest::newRow("not a legacy file") << QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/README.md") << "导入失败：";
        QTest::newRow("cancelled") << "" << "";
    }
    void legacyImportMessage()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, messagePrefix);
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        auto *capture = qobject_cast<CaptureSettingsSection *>(page->sectionContent(SettingsSection::save));
        QVERIFY(capture);
        QCOMPARE(capture->importButton()->accessibleName(), QStringLiteral("导入旧版Mirelo历史"));
        QVERIFY(!capture->messageLabel()->isVisible()); // no message yet: no line
        // For the cancelled row the chooser's result is left unset, which stands for closing the
        // panel without a choice.
        if (!chosen.isEmpty())
            h->fixture->fileChooser.openResult = chosen;

        QTest::mouseClick(capture->importButton(), Qt::LeftButton);
        QCOMPARE(h->fixture->fileChooser.openCalls, 1);
        QTRY_VERIFY(!h->fixture->store->isLoadingFiles()); // the import goes on once the history is in
        const QString message = h->fixture->store->migrationMessage();
        // An empty prefix demands an empty message: startsWith would accept any text for it and
        // let a cancelled import report something.
        QVERIFY2(messagePrefix.isEmpty() ? message.isEmpty() : message.startsWith(messagePrefix), qPrintable(message));
        // The label must repeat the store's message word for word, and it takes up a line only
        // when there is one.
        QCOMPARE(capture->messageLabel()->text(), message);
        QCOMPARE(capture->messageLabel()->isVisible(), !message.isEmpty());
        if (messagePrefix == QLatin1String("已导入 ")) {
            QVERIFY(!h->fixture->store->items().isEmpty());
            QVERIFY(message.endsWith(QStringLiteral("条旧版记录（跳过重复 0 条）")));
            // Again: every entry is known now, and the message says so.
            QTest::mouseClick(capture->importButton(), Qt::LeftButton);
            // No wait is needed this time: the history is loaded, so the import runs within the
            // click.
            QVERIFY2(capture->messageLabel()->text().startsWith(QStringLiteral("已导入 0 条旧版记录")),
                     qPrintable(capture->messageLabel()->text()));
            // Cancelling the panel keeps the last message.
            h->fixture->fileChooser.openResult.reset();
            QTest::mouseClick(capture->importButton(), Qt::LeftButton);
            QVERIFY(capture->messageLabel()->text().startsWith(QStringLiteral("已导入 0 条")));
        }
        // Spaces in the row's name become hyphens, as in settings-save-a-legacy-history.png, so
        // each row keeps a picture of its own.
        saveScreenshot(page, QStringLiteral("settings-save-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
    }

    // Very long outcomes keep to two lines, cut at the end.
    void longImportMessageKeepsToTwoLines()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        auto *capture = qobject_cast<CaptureSettingsSection *>(page->sectionContent(SettingsSection::save));
        // Stays empty, so any name inside it is a missing file, and it must live until the import
        // has run.
        QTemporaryDir dir;
        // A missing file whose long name makes the failure text long.
        h->fixture->fileChooser.openResult = dir.filePath(QString(120, QLatin1Char('x')) + QStringLiteral(".dat"));
        QTest::mouseClick(capture->importButton(), Qt::LeftButton);
        QTRY_VERIFY(!h->fixture->store->isLoadingFiles()); // the import goes on once the history is in
        LineLimitedLabel *label = capture->messageLabel();
        QVERIFY(label->text().startsWith(QStringLiteral("导入失败：")));
        // Whatever the reason's length, far more than two lines.
        label->setText(label->text().repeated(1 + 3 * 400 / qMax<qsizetype>(1, label->text().size())));
        // The repetition always passes 1200 characters: a message of 100 is repeated 1 + 1200 /
        // 100 = 13 times. Lines are counted at the width the label has for its text, without its
        // margins.
        QCOMPARE(label->visibleLines(label->contentsRect().width()).size(), 2);
        QVERIFY(label->visibleLines(label->contentsRect().width()).last().endsWith(QChar(0x2026)));
        QVERIFY(label->isTruncated());
        // The height follows only once the layout has run, so it is awaited, unlike the line
        // count.
        QTRY_COMPARE(label->height(), 2 * QFontMetrics(label->font()).lineSpacing());
    }

    void downloadFolder_data()
    {
        QTest::addColumn<QByteArray>("planted");
        QTest::addColumn<std::optional<QString>>("chosen"); // nothing: the panel is cancelled
        QTest::addColumn<bool>("nameNotText");              // the panel says the folder's name is not text
        QTest::addColumn<QString>("stored");                // afterwards; empty: no value
        // The real home folder of whoever runs the test, because the section shortens paths by
        // QDir::homePath().
        const QString home = QDir::homePath();
        QTest::newRow("cancelled, nothing stored") << QByteArray() << std::optional<QString>() << false << "";
        QTest::newRow("cancelled, a folder stored") << QByteArray("[General]\ndownloadDirectory=/srv/media\n")
                                                    << std::optional<QString>() << false << "/srv/media";
        QTest::newRow("a folder elsewhere") << QByteArray() << std::optional<QString>("/srv/媒体") << false
                                            << "/srv/媒体";
        QTest::newRow("a folder in home") << QByteArray("[General]\ndownloadDirectory=/srv/media\n")
                                          << std::optional<QString>(home + "/Videos") << false << home + "/Videos";
        // The chooser then delivers no path, only the fact that the name is unusable, and the old
        // folder has to stay.
        QTest::newRow("a folder whose name is not UTF-8")
            << QByteArray("[General]\ndownloadDirectory=/srv/media\n") << std::optional<QString>() << true
            << "/srv/media";
    }
    void downloadFolder()
    {
        QFETCH(QByteArray, planted);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(bool, nameNotText);
        QFETCH(QString, stored);
        if (!planted.isEmpty())
            h->plantSettingsFile(planted);
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(SettingsSection::download);
        auto *download = qobject_cast<DownloadSettingsSection *>(page->sectionContent(SettingsSection::download));
        QVERIFY(download);
        // With nothing stored this is the default folder, so it is taken from the program and not
        // from the table.
        const QString before = DownloadSettings::directoryPath(*h->settings);
        QCOMPARE(download->pathLabel()->text(), displayDownloadPath(before, QDir::homePath()));
        const QMap<QString, QString> settingsBefore = h->storedSettings();
        using Outcome = FileChooser::FolderChoice::Outcome;
        // An unusable name wins over a chosen path, and no path at all counts as cancelled. The
        // path is empty except when a folder was chosen.
        h->fixture->fileChooser.folderResult = {nameNotText ? Outcome::nameNotText
                                                    : chosen    ? Outcome::chosen
                                                                : Outcome::cancelled,
                                                chosen.value_or(QString())};
        QVERIFY(download->folderMessage()->isHidden());

        QCOMPARE(download->chooseButton()->accessibleName(), QStringLiteral("选择"));
        QTest::mouseClick(download->chooseButton(), Qt::LeftButton);
        QCOMPARE(h->fixture->fileChooser.folderCalls, 1);
        QCOMPARE(h->fixture->fileChooser.lastConfirmTitle, QStringLiteral("选择下载目录"));
        QCOMPARE(h->fixture->fileChooser.lastStartFolder, before); // opens at the stored folder

        QMap<QString, QString> expected = settingsBefore;
        // Only a chosen folder may change the file. In the other cases the whole map must equal
        // the one read before the click, so a default folder must not be written either.
        if (chosen)
            expected.insert(QStringLiteral("downloadDirectory"), *chosen);
        QCOMPARE(h->storedSettings(), expected);
        QCOMPARE(h->storedSettings().value(QStringLiteral("downloadDirectory")), stored);
        // The label is compared with what the store answers now, which covers the default as well
        // as a stored folder.
        QCOMPARE(download->pathLabel()->text(),
                 displayDownloadPath(DownloadSettings::directoryPath(*h->settings), QDir::homePath()));
        // A fixed text on purpose: the comparison above runs through displayDownloadPath on both
        // sides and would miss a fault in it.
        if (chosen && chosen->startsWith(QDir::homePath()))
            QCOMPARE(download->pathLabel()->text(), QStringLiteral("~/Videos"));

        // Not taken, and said so until a folder is taken.
        QCOMPARE(download->folderMessage()->isVisible(), nameNotText);
        // The second click then chooses a usable folder: it has to be stored, and the message has
        // to go.
        if (nameNotText) {
            QCOMPARE(download->folderMessage()->text(),
                     QStringLiteral("无法使用这个文件夹：名称不是 UTF-8 编码，下载目录未更改。"));
            saveScreenshot(page, QStringLiteral("settings-download-name-not-utf8.png"));
            h->fixture->fileChooser.folderResult = {Outcome::chosen, QStringLiteral("/srv/媒体")};
            QTest::mouseClick(download->chooseButton(), Qt::LeftButton);
            QCOMPARE(h->storedSettings().value(QStringLiteral("downloadDirectory")), QStringLiteral("/srv/媒体"));
            QVERIFY(download->folderMessage()->isHidden());
        }
    }

    // A long folder keeps one line and both of its ends.
    void longDownloadFolderIsShortenedInTheMiddle()
    {
        // The path has 5 + 30 * 4 + 4 = 129 characters, far more than one line holds.
        const QByteArray deep = "/srv/" + QByteArray("子目录/").repeated(30) + "最后一层";
        DownloadSettingsSection *download = openDownloadSection("[General]\ndownloadDirectory=" + deep + "\n");
        QVERIFY(download);
        LineLimitedLabel *path = download->pathLabel();
        QCOMPARE(path->text(), QString::fromUtf8(deep));
        // text() keeps the full path, and visibleLines gives what is drawn at this width, so the
        // shortening concerns only the display.
        const QStringList lines = path->visibleLines(path->contentsRect().width());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("/srv/")));
        QVERIFY(lines.first().endsWith(QStringLiteral("最后一层")));
        QVERIFY(lines.first().contains(QChar(0x2026)));
        // The text must end before the button starts, not run beneath it.
        QVERIFY(path->geometry().right() < download->chooseButton()->geometry().left());
        saveScreenshot(h->page(), QStringLiteral("settings-download.png"));
    }

    void browserPicker_data()
    {
        QTest::addColumn<QByteArray>("planted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("stored");
        // `pick` is a row number in the menu: 0 no browser, 1 Chrome, 2 Edge, 3 Firefox.
        QTest::newRow("nothing stored, pick Chrome") << QByteArray() << "不使用登录状态" << 1 << "chrome";
        QTest::newRow("firefox stored, pick none") << QByteArray("downloadBrowser=firefox\n") << "Firefox" << 0 << "none";
        // Stored names are matched by letter case, so "Chrome" counts as unknown and the first row
        // is shown. Clicking that very row must still store "none": the write depends on the
        // choice, not on a change of row.
        QTest::newRow("unknown name, pick the row shown") << QByteArray("downloadBrowser=Chrome\n") << "不使用登录状态"
                                                          << 0 << "none";
        QTest::newRow("edge stored, pick Firefox") << QByteArray("downloadBrowser=edge\n") << "Edge" << 3 << "firefox";
        // A name with no row in this menu is shown as no browser, and the file keeps it until the
        // user picks something.
        QTest::newRow("safari stored, pick Edge") << QByteArray("downloadBrowser=safari\n") << "不使用登录状态" << 2
                                                  << "edge";
    }
    void browserPicker()
    {
        QFETCH(QByteArray, planted);
        QFETCH(QString, shown);
        QFETCH(int, pick);
        QFETCH(QString, stored);
        // The planted line follows the [General] header, so it falls into the same group as the
        // unrelated key, which must survive the choice.
        DownloadSettingsSection *download = openDownloadSection("[General]\nsomethingElse=1\n" + planted);
        QVERIFY(download);
        MenuPicker *picker = download->browserPicker();
        QStringList rows;
        for (int i = 0; i < picker->count(); ++i)
            rows << picker->itemText(i);
        QCOMPARE(rows, (QStringList{"不使用登录状态", "Chrome", "Edge", "Firefox"}));
        QCOMPARE(picker->currentText(), shown);
        QCOMPARE(caption(picker), QStringLiteral("默认下载身份"));
        QCOMPARE(picker->height(), 25);
        const QMap<QString, QString> before = h->storedSettings();

        // The user opens the menu and clicks a row.
        picker->showPopup();
        QAbstractItemView *view = picker->view();
        QTRY_VERIFY(view->isVisible());
        const QRect rowRect = view->visualRect(view->model()->index(pick, 0));
        // Item views take mouse events on their viewport, and visualRect gives coordinates in that
        // viewport.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowRect.center());
        QTRY_VERIFY(!view->isVisible());
        QMap<QString, QString> expected = before;
        // Opening the menu may write nothing; the click on a row adds or replaces this one key.
        expected.insert(QStringLiteral("downloadBrowser"), stored);
        QCOMPARE(h->storedSettings(), expected);
        QCOMPARE(picker->currentIndex(), pick);
    }

    // Over the closed menu, the wheel and the keys that would step to
    // another row write nothing; the arrows open the menu instead.
    void browserMenuWritesOnlyAChosenRow_data()
    {
        QTest::addColumn<int>("key"); // 0: a wheel step
        QTest::addColumn<int>("wheel");
        QTest::addColumn<bool>("opens");
        // 120 is one notch of an ordinary wheel; negative values turn it towards the user.
        QTest::newRow("wheel down") << 0 << -120 << false;
        QTest::newRow("wheel up") << 0 << 120 << false;
        QTest::newRow("arrow down") << int(Qt::Key_Down) << 0 << true;
        QTest::newRow("arrow up") << int(Qt::Key_Up) << 0 << true;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << false;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << false;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << false;
        // In an ordinary combo box typing F would jump to Firefox.
        QTest::newRow("a row's first letter") << int(Qt::Key_F) << 0 << false;
    }
    void browserMenuWritesOnlyAChosenRow()
    {
        QFETCH(int, key);
        QFETCH(int, wheel);
        QFETCH(bool, opens);
        // Chrome is the second row, with rows above and below it. A step in either direction would
        // therefore have somewhere to go and would be noticed.
        DownloadSettingsSection *download = openDownloadSection("[General]\ndownloadBrowser=chrome\n");
        QVERIFY(download);
        MenuPicker *picker = download->browserPicker();
        picker->setFocus();
        // Key presses and wheel steps are tried on a picker that has the focus, the state in which
        // a combo box would react to them.
        QTRY_VERIFY(picker->hasFocus());
        const QMap<QString, QString> before = h->storedSettings();

        if (key == 0) {
            const QPointF centre = picker->rect().center();
            // Only the angle delta is set, with no pixel delta, as a plain mouse wheel reports it.
            // sendEvent returns after the event is handled, so the checks below need no wait.
            QWheelEvent step(centre, picker->mapToGlobal(centre), QPoint(), QPoint(0, wheel), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(picker, &step);
        } else {
            QTest::keyClick(picker, Qt::Key(key));
        }
        QAbstractItemView *view = picker->view();
        if (opens) {
            QTRY_VERIFY(view->isVisible());
            // Escape closes the menu without a choice, so the opened cases also have to leave the
            // row and the file as they were.
            QTest::keyClick(view, Qt::Key_Escape);
            QTRY_VERIFY(!view->isVisible());
        } else {
            QVERIFY(!view->isVisible());
        }
        QCOMPARE(picker->currentText(), QStringLiteral("Chrome"));
        QCOMPARE(h->storedSettings(), before);
    }

    void accountCard()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(SettingsSection::account);
        auto *account = qobject_cast<AccountSettingsSection *>(page->sectionContent(SettingsSection::account));
        QVERIFY(account);
        QCOMPARE(account->phoneLabel()->text(), QStringLiteral("13800138000"));
        QVERIFY(!account->emailLabel()->isVisible()); // the account has no e-mail: two lines
        QCOMPARE(account->signOutButton()->accessibleName(), QStringLiteral("退出登录"));
        saveScreenshot(page, QStringLiteral("settings-account.png"));
    }

    // However long the address, the card keeps its lines apart and inside
    // it: two lines at most, cut at the end, all of it in the tooltip,
    // markup shown as typed.
    void accountCardWithLongEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("cut");
        const QString domain = QStringLiteral("@example-company.com");
        // The domain has 20 characters, so ofLength(30) is ten times "m" plus the domain. The
        // declared return type makes the sum a QString of its own, even where + yields a builder
        // that refers to its operands.
        const auto ofLength = [&](int length) -> QString { return QString(length - domain.size(), u'm') + domain; };
        QTest::newRow("30 characters") << ofLength(30) << false;
        QTest::newRow("49 characters") << ofLength(49) << false;
        QTest::newRow("50 characters") << ofLength(50) << false;
        QTest::newRow("64 characters") << ofLength(64) << false;
        QTest::newRow("120 characters") << ofLength(120) << true;
        QTest::newRow("254 characters") << ofLength(254) << true;
        QTest::newRow("dotted name") << QStringLiteral("first.middle.last.department.team@mail.example-company.com.cn")
                                     << false;
        QTest::newRow("markup") << QStringLiteral("<b>bold</b>&amp;<i>x</i>@example.com") << false;
    }
    void accountCardWithLongEmail()
    {
        QFETCH(QString, email);
        QFETCH(bool, cut);
        SettingsPage *page = openAccountSection(email);
        QVERIFY(page);
        auto *account = qobject_cast<AccountSettingsSection *>(page->sectionContent(SettingsSection::account));
        LineLimitedLabel *label = account->emailLabel();
        QCOMPARE(label->text(), email);
        QVERIFY(label->isVisible());
        // Applies the pending layout now; the line count and the rectangles below depend on the
        // label's final width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        const QStringList lines = label->visibleLines(label->contentsRect().width());
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        // The label is exactly as high as its lines, so a one-line address leaves no gap and a
        // two-line one is not clipped.
        QCOMPARE(label->height(), int(lines.size()) * QFontMetrics(label->font()).lineSpacing());
        QCOMPARE(label->isTruncated(), cut);
        // A cut text must end in an ellipsis. One that fits must give the address back when its
        // lines are joined, so breaking it may neither drop nor add a character.
        if (cut)
            QVERIFY(lines.last().endsWith(QChar(0x2026)));
        else
            QCOMPARE(lines.join(QString()), email);
        // Tooltip and accessible name carry the whole address, also when the label shows only a
        // part of it.
        QCOMPARE(shownToolTip(label), email);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), email);
        // No text of the sheet is read as markup.
        for (const QLabel *any : page->findChildren<QLabel *>()) {
            // A label's default is to guess the format from the text, so plain text has to be set
            // explicitly. Empty labels are passed over.
            if (!any->text().isEmpty())
                QVERIFY2(any->textFormat() == Qt::PlainText, qPrintable(any->text()));
        }

        // One under the other, all inside the card, and the card above what follows.
        QWidget *card = label->parentWidget();
        const QRect phone = onPage(account->phoneLabel(), page);
        const QRect address = onPage(label, page);
        const QRect cardRect = onPage(card, page);
        QVERIFY(phone.bottom() < address.top());
        // The address keeps at least 12 pixels from every edge of the card.
        QVERIFY(cardRect.adjusted(12, 12, -12, -12).contains(address));
        QVERIFY(address.right() < onPage(account, page).right());
        QVERIFY(cardRect.bottom() < onPage(account->signOutButton(), page).top());
        // One row that fits and one that is cut are enough as pictures. The part of the row's name
        // before the space goes into the file name, giving settings-account-email-64.png.
        if (QTest::currentDataTag() == QLatin1String("64 characters")
            || QTest::currentDataTag() == QLatin1String("254 characters"))
            saveScreenshot(page, QStringLiteral("settings-account-email-%1.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0)));
    }

    // The address's tooltip, as the pointer resting on it puts it on screen:
    // the characters themselves, markup and all, nothing added.
    void accountAddressTooltipShowsAsTyped_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("plain") << QStringLiteral("someone@example.com");
        QTest::newRow("markup") << QStringLiteral("<b>bold</b>&amp;<i>x</i>@example.com");
    }
    void accountAddressTooltipShowsAsTyped()
    {
        QFETCH(QString, email);
        SettingsPage *page = openAccountSection(email);
        QVERIFY(page);
        auto *account = qobject_cast<AccountSettingsSection *>(page->sectionContent(SettingsSection::account));
        LineLimitedLabel *label = account->emailLabel();
        // The event is sent directly, so the test does not depend on the hover delay or on where
        // the real pointer is.
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        QLabel *tip = nullptr;
        // The assignment inside the condition is repeated until a tooltip is visible, and the
        // pointer is kept for the checks below.
        QTRY_VERIFY((tip = shownToolTipLabel()));
        // Works out the visible text from the label itself: taken as it is when it is drawn as
        // plain text, otherwise parsed as HTML. An address that was escaped needlessly or not at
        // all fails either way.
        const QString shown = tip->textFormat() == Qt::PlainText || !Qt::mightBeRichText(tip->text())
            ? tip->text()
            : QTextDocumentFragment::fromHtml(tip->text()).toPlainText();
        QCOMPARE(shown, email);
        // A tooltip left on screen would be found by the next row as if it were its own.
        QToolTip::hideText();
    }

    // A change the settings file does not take is said beside "完成", in
    // every section; once the file takes writes again, the next change
    // stores the earlier ones too and the line goes.
    void saveFailureIsShown_data()
    {
        QTest::addColumn<BlockedWrites>("blocker");
        QTest::addColumn<QString>("reason");
        QTest::newRow("settings file is a folder") << BlockedWrites::fileIsAFolder << "（这是一个文件夹）";
        QTest::newRow("read-only settings file") << BlockedWrites::readOnlyFile << "（没有权限）";
        QTest::newRow("read-only folder") << BlockedWrites::readOnlyFolder << "（没有权限）";
    }
    void saveFailureIsShown()
    {
        QFETCH(BlockedWrites, blocker);
        QFETCH(QString, reason);
        // Root writes to read-only files and folders regardless, so no failure would occur to be
        // shown.
        if (!blockStopsThisUser(blocker))
            QSKIP("permissions do not stop root");
        const QString file = h->settingsFile();
        // Planted before the block, which would refuse it afterwards. In the folder case the
        // settings path itself becomes a folder, so no file may be there.
        if (blocker != BlockedWrites::fileIsAFolder)
            h->plantSettingsFile("[General]\ndownloadDirectory=/srv/media\n");
        QVERIFY(blockWrites(blocker, file, true));
        h->start();
        // A write elsewhere in the program fails before the sheet opens: the
        // sheet says so as soon as it shows.
        h->fixture->coordinator->setAlwaysOnTop(false);
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        LineLimitedLabel *line = page->saveErrorLabel();
        // The message names the path in the platform's own form, followed by the reason from the
        // table.
        const QString expected = QStringLiteral("设置未能保存：无法写入 ") + QDir::toNativeSeparators(file) + reason;
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), expected);

        QCheckBox *text = toggle(page, QStringLiteral("保存文本"));
        QTest::mouseClick(text, Qt::LeftButton);
        QVERIFY(!text->isChecked()); // what this run now captures by
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), expected);
        QCOMPARE(shownToolTip(line), expected);
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), expected);
        // Beside "完成", whole lines, inside the pane.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Compared in page coordinates, because the message and the button need not share a
        // parent.
        const QRect shown = onPage(line, page), done = onPage(page->doneButton(), page);
        QVERIFY(shown.right() < done.left());
        QVERIFY(shown.bottom() < page->height() - 12);
        QCOMPARE(line->height(), int(line->visibleLines(line->contentsRect().width()).size())
                                     * QFontMetrics(line->font()).lineSpacing());
        // The message may not cover the section's last control either.
        QVERIFY(onPage(page->sectionContent(SettingsSection::save), page).bottom() < shown.top());
        if (QTest::currentDataTag() == QLatin1String("settings file is a folder"))
            saveScreenshot(page, QStringLiteral("settings-save-failed.png"));

        h->showSection(SettingsSection::hidden);
        // A second failed change, in another section: the message stays, and this value too has to
        // wait for the file.
        QTest::mouseClick(toggle(page, QStringLiteral("窗口置顶")), Qt::LeftButton);
        QVERIFY(line->isVisible());

        QVERIFY(blockWrites(blocker, file, false));
        h->showSection(SettingsSection::save);
        // Lifting the block alone writes nothing visible here; this further change is what
        // triggers the next attempt to save.
        QTest::mouseClick(toggle(page, QStringLiteral("保存图片")), Qt::LeftButton);
        QVERIFY(!line->isVisible());
        const QMap<QString, QString> stored = h->storedSettings();
        // The first and third values were changed while the file was blocked. Always-on-top must
        // hold the later true, not the false set before the sheet opened.
        QCOMPARE(stored.value(QStringLiteral("captureText")), QStringLiteral("false"));
        QCOMPARE(stored.value(QStringLiteral("captureImages")), QStringLiteral("false"));
        QCOMPARE(stored.value(QStringLiteral("alwaysOnTop")), QStringLiteral("true"));
    }

    void accountCardWhileSignedOut()
    {
        h->start(false);
        // Built directly over the fixture's account store, without a sheet around it. As a local
        // it is destroyed before cleanup takes the store away.
        AccountSettingsSection section(*h->fixture->authStore, {});
        QCOMPARE(section.phoneLabel()->text(), QStringLiteral("未登录"));
        // isHidden() is needed here: the section itself is not shown, so isVisible() would be
        // false for its labels in any case.
        QVERIFY(section.emailLabel()->isHidden());
    }

    void windowSectionScreenshot()
    {
        h->start();
        SettingsPage *page = h->openSheet();
        QVERIFY(page);
        h->showSection(SettingsSection::hidden);
        // Pixel positions below equal widget positions only at a device pixel ratio of 1.
        const QImage image = page->grab().toImage();
        saveScreenshot(page, QStringLiteral("settings-window.png"));
        // Sidebar ground, the shown section's tile, the pane's white ground.
        QCOMPARE(QColor(image.pixel(4, 380)).rgb(), Theme::navigationBackground().rgb());
        const QRect tile = page->sectionButton(SettingsSection::hidden)->geometry();
        // Four pixels in from the tile's right edge at half its height, to meet the tile's ground
        // and not its caption or its corners.
        QCOMPARE(QColor(image.pixel(tile.right() - 4, tile.center().y())).rgb(), Theme::mintSoft().rgb());
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
