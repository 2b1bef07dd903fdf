// The views' way to the store's operations: the keyboard reaches the
// calculator only while its page is what the user sees (everywhere else, the
// sign-in form after signing out, a sheet, another window, the collapsed
// panel, keys go on to their widgets), and the Q&A page's and the settings
// sheet's file buttons open their panels.
#include "CalculatorPageGate.h"
#include "FakeFileChooser.h"
#include "KeyRecorder.h"
#include "RootView.h"
#include "ShellFixture.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// Keys go to the native window, not to a chosen widget, so they take the route of real typing: Qt
// passes each one to the widget that has the focus. The window must have been shown before, as
// windowHandle() is null until it has a native window.
void type(QWidget *window, const QList<Qt::Key> &keys)
{
    for (const Qt::Key key : keys)
        QTest::keyClick(window->windowHandle(), key);
}

// Changing the window's flags for a collapse hides and shows it again: ask
// until the activation holds.
bool activate(QWidget *window)
{
    // A single request can be lost while the window is being shown again, so each poll repeats it.
    // qWaitFor gives up after its default five seconds and returns false, which is why callers
    // check the result.
    return QTest::qWaitFor([window] {
        if (!window->isActiveWindow())
            window->activateWindow();
        return window->isActiveWindow();
    });
}

// Searches all descendants for an exact text match, hidden buttons included, and takes the first.
// Null when there is none, so callers check before they click.
QAbstractButton *buttonNamed(QWidget *parent, const QString &text)
{
    for (QAbstractButton *button : parent->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

enum class Cover { settingsSheet, otherWindow, collapsed };
} // namespace

// Needed for Cover as a test data column. It stands outside the anonymous namespace because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(Cover)

class TestStoreWiring : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> fixture;
    // Built from the fixture's environment, so it must go before the fixture does.
    std::unique_ptr<RootView> root;

    FakeFileChooser chooser;

    // Signed in, the window shown and active, as the application wires the store.
    void signedIn()
    {
        // Assigned rather than recreated: the store is given this member's address, and the
        // assignment brings the call counts and the prepared result back to their defaults.
        chooser = FakeFileChooser();
        fixture = std::make_unique<ShellFixture>(true);
        root = std::make_unique<RootView>(fixture->env());
        fixture->store->setFileChooser(&chooser);
        // The gate takes the auth store, the coordinator and the root view, so it can be made only
        // once all three exist.
        fixture->store->setCalculatorGate(
            CalculatorPageGate::make(*fixture->authStore, *fixture->coordinator, root.get()));
        root->resize(415, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        QVERIFY(activate(root.get()));
    }

    void onTheCalculatorPage()
    {
        signedIn();
        // Turns null when the old page is deleted. root->page() already returns the new page while
        // the old one is still fading, so the class name alone would not show that the change is
        // over.
        const QPointer<QWidget> previous = root->page();
        fixture->store->setSelectedSection(SidebarSection::calculator);
        QCOMPARE(root->page()->metaObject()->className(), "CalculatorPage");
        QTRY_VERIFY(!previous); // the clipboard page has faded out
        QVERIFY(activate(root.get()));
    }

    // Compares whole label texts, so "15" does not match a label reading "12 + 3 = 15".
    bool pageShows(const QString &text) const
    {
        const auto labels = root->page()->findChildren<QLabel *>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == text; });
    }

private Q_SLOTS:
    // Runs after each test and each data row, failed ones too, so signedIn() starts with neither a
    // view nor a store left over.
    void cleanup()
    {
        root.reset();
        fixture.reset();
    }

    void keysWorkTheCalculatorPage()
    {
        onTheCalculatorPage();
        // Return acts as the equals key: 1 and 2 make 12, plus 3 gives 15, and the finished sum
        // becomes one history line.
        type(root.get(), {Qt::Key_1, Qt::Key_2, Qt::Key_Plus, Qt::Key_3, Qt::Key_Return});
        QCOMPARE(fixture->store->calculatorDisplay(), QStringLiteral("15"));
        QCOMPARE(fixture->store->calculatorHistory(), QStringList{"12 + 3 = 15"});
        QVERIFY(pageShows(QStringLiteral("15")));
    }

    void keysPassWhileThePageIsCovered_data()
    {
        QTest::addColumn<Cover>("cover");
        QTest::newRow("settings sheet") << Cover::settingsSheet;
        QTest::newRow("another window") << Cover::otherWindow;
        QTest::newRow("collapsed") << Cover::collapsed;
    }

    void keysPassWhileThePageIsCovered()
    {
        QFETCH(Cover, cover);
        onTheCalculatorPage();
        // Shows that keys arrive before the page is covered, and leaves a value that a stray key
        // would change: an 8 let through would make it 78.
        type(root.get(), {Qt::Key_7});
        QCOMPARE(fixture->store->calculatorDisplay(), QStringLiteral("7"));

        // Lives outside the switch because target may point to it until the end of the test.
        KeyRecorder other;
        QWidget *target = root.get();
        switch (cover) {
        case Cover::settingsSheet:
            root->setShowingSettings(true);
            target = root->settingsSheet();
            QVERIFY(activate(target));
            break;
        case Cover::otherWindow:
            other.show();
            QVERIFY(activate(&other));
            other.setFocus();
            target = &other;
            break;
        case Cover::collapsed:
            fixture->coordinator->toggleCollapse();
            // The state changes at once while the animation still runs. Activating before it ends
            // could be undone when the window is hidden and shown again.
            QCOMPARE(root->state(), RootView::State::collapsed);
            QTRY_VERIFY(!fixture->coordinator->isAnimating());
            QVERIFY(activate(root.get()));
            break;
        }
        // Return is left out: in the sheet it would press the done button.
        QVERIFY(target->isActiveWindow());
        type(target, {Qt::Key_8, Qt::Key_Plus, Qt::Key_2});
        QCOMPARE(fixture->store->calculatorDisplay(), QStringLiteral("7"));
        // The display alone could miss a plus that got through. That would show up here as a
        // started expression.
        QCOMPARE(fixture->store->calculatorExpression(), QString());
        if (cover == Cover::otherWindow)
            QCOMPARE(other.keys, (QList<int>{Qt::Key_8, Qt::Key_Plus, Qt::Key_2}));

        // Uncovered again, the page takes keys again.
        if (cover == Cover::settingsSheet) {
            // Closing is not enough: the wait lasts until the dialog object is deleted, so nothing
            // of it covers the page.
            QPointer<QDialog> sheet = root->settingsSheet();
            sheet->close();
            QTRY_VERIFY(!sheet);
        } else if (cover == Cover::collapsed) {
            fixture->coordinator->toggleCollapse();
            QTRY_VERIFY(!fixture->coordinator->isAnimating());
        }
        // For the other window this is the whole uncovering: it stays open and only loses the
        // activation.
        QVERIFY(activate(root.get()));
        QCOMPARE(root->page()->metaObject()->className(), "CalculatorPage");
        type(root.get(), {Qt::Key_9});
        // The 9 joins the 7 typed at the start, so the covered keys left no trace and the
        // calculator kept its entry.
        QCOMPARE(fixture->store->calculatorDisplay(), QStringLiteral("79"));
    }

    void signInFormTakesTypingAfterSigningOut()
    {
        onTheCalculatorPage();
        type(root.get(), {Qt::Key_7});
        fixture->authStore->logout();
        QTRY_COMPARE(root->state(), RootView::State::signedOut);
        // The section is still the calculator after signing out, so the selected section alone
        // cannot tell whether keys belong to it.
        QCOMPARE(fixture->store->selectedSection(), SidebarSection::calculator);
        QVERIFY(activate(root.get()));

        QLineEdit *phone = nullptr;
        // The form is searched by placeholder, and fields hidden within it are passed over.
        for (QLineEdit *edit : root->loginView()->findChildren<QLineEdit *>()) {
            if (edit->isVisibleTo(root->loginView()) && edit->placeholderText() == QStringLiteral("请输入手机号"))
                phone = edit;
        }
        QVERIFY(phone);
        phone->setFocus();
        QTRY_VERIFY(phone->hasFocus());
        // Eleven digits, then Backspace takes off the last 0 and the final 0 puts it back. The
        // text is right only if the editing key reaches the field as well.
        type(root.get(), {Qt::Key_1, Qt::Key_3, Qt::Key_8, Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_3, Qt::Key_8,
                          Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_Backspace, Qt::Key_0});
        QCOMPARE(phone->text(), QStringLiteral("13800138000"));

        // Also with a control focused that takes no text, the form keeps its keys.
        QAbstractButton *button = root->loginView()->findChild<QAbstractButton *>();
        QVERIFY(button);
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        type(root.get(), {Qt::Key_5, Qt::Key_Plus});
        // Still the 7 from before signing out. A 5 let through would make it 75.
        QCOMPARE(fixture->store->calculatorDisplay(), QStringLiteral("7"));
        QCOMPARE(fixture->store->calculatorExpression(), QString());
    }

    void qaPageFileButtons()
    {
        signedIn();
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        QWidget *page = root->page();
        QCOMPARE(page->metaObject()->className(), "QuestionAnswersPage");

        QAbstractButton *importButton = buttonNamed(page, QStringLiteral("导入"));
        QVERIFY(importButton);
        importButton->click();
        QCOMPARE(chooser.openCalls, 1);

        QAbstractButton *exportButton = buttonNamed(page, QStringLiteral("导出"));
        QVERIFY(exportButton);
        exportButton->click();
        QCOMPARE(chooser.saveCalls, 1);
        // Export and template both use the save panel, so the suggested name tells which of them
        // opened it. The count runs on to 2 below.
        QCOMPARE(chooser.lastDefaultName, QStringLiteral("Mirelo问答.csv"));

        QAbstractButton *templateButton = buttonNamed(page, QStringLiteral("下载模板"));
        QVERIFY(templateButton);
        templateButton->click();
        QCOMPARE(chooser.saveCalls, 2);
        QCOMPARE(chooser.lastDefaultName, QStringLiteral("问答导入模板.csv"));
    }

    void settingsSheetImportsTheLegacyHistory()
    {
        signedIn();
        // Set after signedIn(), which resets the chooser, and before the click that asks for a
        // file.
        chooser.openResult = QStringLiteral(MIRELO_TEST_DATA_DIR "/legacy/copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat");
        root->setShowingSettings(true);
        QDialog *sheet = root->settingsSheet();
        QVERIFY(sheet);
        QAbstractButton *importButton = buttonNamed(sheet, QStringLiteral("导入旧版Mirelo历史"));
        QVERIFY(importButton);
        importButton->click();
        QCOMPARE(chooser.openCalls, 1);
        QTRY_VERIFY(!fixture->store->isLoadingFiles()); // the import goes on once the history is in
        // All 13 records are new to this history, which agrees with the message below: 13
        // imported, 0 skipped as duplicates.
        QCOMPARE(fixture->store->items().size(), 13);
        const QString message = QStringLiteral("已导入 13 条旧版记录（跳过重复 0 条）");
        QCOMPARE(fixture->store->migrationMessage(), message);
        const auto labels = sheet->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == message; }));
    }
};

QTEST_MAIN(TestStoreWiring)
#include "tst_shell_storewiring.moc"
