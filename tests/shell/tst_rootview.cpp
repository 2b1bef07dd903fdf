// What the window shows for each state of the shared objects, page
// switching, the Q&A feed, the settings sheet and the start-up check.
#include "ClipboardPageFilter.h"
#include "CompactEdgePanel.h"
#include "DoubleClickArea.h"
#include "RootView.h"
#include "SectionButton.h"
#include "SettingsButton.h"
#include "ShellFixture.h"
#include "SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(RootView::State)

namespace {
// Matches the whole text of a label, not a part of it. isVisibleTo() asks whether the label would
// show if root did, so a label inside a hidden part of the window does not count.
bool showsText(QWidget *root, const QString &text)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

// Lets the restore, the reloads and deferred deletions run.
void settle()
{
    // A fixed wait in the event loop, for checks that something is gone or did not happen. What
    // may take longer, such as a fade or the window's motion, is polled with the QTRY macros
    // instead.
    QTest::qWait(30);
}
} // namespace

// Each test makes its own fixture and window, through build(), signedIn() or by hand, then changes
// the shared stores and looks at what the window shows. Checks without a wait demand that the
// window follows within the same call; deletions, fades and window motion come later and are
// waited for.
class TestRootView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> fixture;
    // Declared after the fixture so that it is destroyed before it: the view works on the
    // environment the fixture provides.
    std::unique_ptr<RootView> root;

    // What the root view asked of the clipboard page factory, last call first.
    struct ClipboardPageRequest
    {
        // Not owned; kept to compare it with the root view's own filter.
        ClipboardPageFilter *filter;
        bool favoritesOnly;
        // Without a value when the root view asked for no title.
        std::optional<QString> pageTitle;
    };
    QList<ClipboardPageRequest> clipboardPageRequests;

    // Returns the standard factories with the clipboard one wrapped: it notes the arguments, then
    // makes the real page. The original function is copied first, because the wrapper takes its
    // place in the same member and would otherwise call itself.
    PageFactories recordingFactories()
    {
        PageFactories factories = PageFactories::standard();
        auto standard = factories.clipboardPage;
        factories.clipboardPage = [this, standard](const AppEnvironment &env, ClipboardPageFilter *filter,
                                                   bool favoritesOnly, const std::optional<QString> &pageTitle,
                                                   QWidget *parent) {
            clipboardPageRequests.prepend({filter, favoritesOnly, pageTitle});
            return standard(env, filter, favoritesOnly, pageTitle, parent);
        };
        return factories;
    }

    // Shows a window on a new fixture. With a stored token the sign-in is restored, which
    // holdRestore keeps pending until the test answers it; without one the window ends up signed
    // out. Meant for one call per test, as cleanup() empties both pointers afterwards.
    void build(bool storedToken, bool holdRestore = false)
    {
        fixture = std::make_unique<ShellFixture>(storedToken);
        // Set before the view exists and before events run, so that the restore cannot finish
        // first.
        fixture->holdRestore = holdRestore;
        // One test object serves all tests, so the requests of an earlier test would still be
        // listed.
        clipboardPageRequests.clear();
        root = std::make_unique<RootView>(fixture->env(), recordingFactories());
        root->resize(415, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        settle();
    }
    void signedIn()
    {
        build(true);
        // The restore is answered through the event loop, so the state is polled rather than read
        // once.
        QTRY_COMPARE(root->state(), RootView::State::expanded);
    }
    // Collapsing and restoring change the window's size over time. Size limits are checked only
    // after this, and tests that moved the window end with it.
    void waitForWindowMotion()
    {
        QTRY_VERIFY(!fixture->coordinator->isAnimating());
    }

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, failed ones too. The view goes first
    // because it uses the fixture's objects.
    void cleanup()
    {
        root.reset();
        fixture.reset();
    }

    // Takes one window through restoring, signed out, expanded, collapsed, expanded and signed out
    // again. Every step starts from what the previous one left, so the steps cannot be reordered.
    void stateTable()
    {
        // Restoring: only the progress text, whatever else is known.
        build(true, true);
        QCOMPARE(root->state(), RootView::State::restoring);
        QVERIFY(showsText(root.get(), QStringLiteral("正在恢复登录状态…")));
        // QWIDGETSIZE_MAX is Qt's value for "no maximum", so the window may grow freely here.
        QCOMPARE(root->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(!root->loginView() && !root->sidebar() && !root->edgePanel());

        // The service rejects the token: signed out, the sign-in screen.
        fixture->rejectRestore();
        // The rejection arrives through the event loop, hence the polling; the views it replaces
        // are deleted later still, hence settle().
        QTRY_COMPARE(root->state(), RootView::State::signedOut);
        settle();
        QVERIFY(root->loginView());
        QCOMPARE(root->loginView()->metaObject()->className(), "LoginView");
        // The sign-in screen sets a minimum only: the window can grow.
        const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QCOMPARE(root->minimumSize(), QSize(420, 670));
        QCOMPARE(root->maximumSize(), unlimited);
        QVERIFY(!showsText(root.get(), QStringLiteral("正在恢复登录状态…")));
        // A QPointer turns null when its object is deleted, so the check after signing in tells a
        // deleted screen from one that is merely hidden.
        QPointer<QWidget> login = root->loginView();

        // Signed in: navigation column and the selected section's page.
        fixture->authStore->login(QStringLiteral("13800138000"), QStringLiteral("secret1"));
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        settle();
        QVERIFY(!login); // discarded with everything typed into it
        QCOMPARE(root->maximumSize(), unlimited);
        QVERIFY(root->sidebar() && root->page());
        QCOMPARE(root->page()->metaObject()->className(), "ClipboardPage");
        QVERIFY(!root->edgePanel() && !root->loginView());
        QPointer<QWidget> sidebar = root->sidebar();
        QPointer<QWidget> page = root->page();

        // Collapsed: the edge panel alone.
        fixture->coordinator->toggleCollapse();
        // The state changes inside toggleCollapse() itself. The old widgets go with the next
        // events, and the window reaches its new size only when the motion ends.
        QCOMPARE(root->state(), RootView::State::collapsed);
        settle();
        QVERIFY(root->edgePanel());
        QVERIFY(!sidebar && !page && !root->sidebar() && !root->page());
        waitForWindowMotion();
        // The panel's size is a maximum too, compared after the motion. The sign-out below has to
        // lift it again.
        QCOMPARE(root->maximumSize(), QSize(84, 368));

        // Restored: built anew.
        fixture->coordinator->toggleCollapse();
        QCOMPARE(root->state(), RootView::State::expanded);
        // The new column and page exist as soon as toggleCollapse() returns, so nothing is waited
        // for.
        QVERIFY(root->sidebar() && root->page());
        waitForWindowMotion();

        // Signed out again.
        page = root->page();
        // Logging out takes effect within the call, unlike the restore and the login above.
        fixture->authStore->logout();
        QCOMPARE(root->state(), RootView::State::signedOut);
        settle();
        QVERIFY(root->loginView());
        // The 84 by 368 limit of the collapsed window must not be left over.
        QCOMPARE(root->maximumSize(), unlimited);
        QVERIFY(!page && !root->sidebar());
    }

    // The signals are emitted by hand with the stores unchanged. The view has to compare the state
    // it works out with the one it shows; rebuilding on every signal would throw away what the
    // user has on the page.
    void unchangedNotificationsRebuildNothing()
    {
        signedIn();
        QPointer<QWidget> content = root->content();
        QPointer<QWidget> page = root->page();
        QSignalSpy states(root.get(), &RootView::stateChanged);
        // Each of these notifies although nothing changed.
        Q_EMIT fixture->authStore->currentUserChanged();
        Q_EMIT fixture->authStore->isRestoringChanged();
        Q_EMIT fixture->coordinator->isCollapsedChanged();
        settle();
        QCOMPARE(states.count(), 0);
        // If the content had been replaced and deleted, content.data() would be null and the
        // comparison would fail, even if the new widget had got the same address.
        QCOMPARE(root->content(), content.data());
        QCOMPARE(root->page(), page.data());
    }

    void pageFollowsTheSection_data()
    {
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QByteArray>("pageClass");
        // What the latest request to the clipboard factory must say. For pages of other kinds that
        // is still the request made at sign-in, hence false.
        QTest::addColumn<bool>("favoritesOnly");
        QTest::newRow("team") << SidebarSection::team << QByteArray("TeamPlaceholder") << false;
        QTest::newRow("questionAnswers") << SidebarSection::questionAnswers << QByteArray("QuestionAnswersPage") << false;
        QTest::newRow("calculator") << SidebarSection::calculator << QByteArray("CalculatorPage") << false;
        QTest::newRow("downloads") << SidebarSection::downloads << QByteArray("DownloadPage") << false;
        QTest::newRow("favorites") << SidebarSection::favorites << QByteArray("ClipboardPage") << true;
    }
    void pageFollowsTheSection()
    {
        QFETCH(SidebarSection, section);
        QFETCH(QByteArray, pageClass);
        QFETCH(bool, favoritesOnly);
        signedIn();
        // Signing in opens the clipboard section, so this is a clipboard page, and choosing that
        // section again below is no change.
        QPointer<QWidget> first = root->page();
        QSignalSpy pages(root.get(), &RootView::pageChanged);

        // Choosing the section that is already selected keeps the page.
        fixture->store->setSelectedSection(SidebarSection::clipboard);
        QCOMPARE(root->page(), first.data());
        QCOMPARE(pages.count(), 0);

        fixture->store->setSelectedSection(section);
        // The switch is made within the call, and announced once.
        QCOMPARE(pages.count(), 1);
        // The old page is still alive while it fades out, so the new one cannot have taken its
        // address.
        QVERIFY(root->page() != first.data());
        // Compared by class name, which spares the test the headers of the pages.
        QCOMPARE(QByteArray(root->page()->metaObject()->className()), pageClass);
        // The clipboard and favourites pages share the root view's filter and never get a title.
        QCOMPARE(clipboardPageRequests.size(), pageClass == "ClipboardPage" ? 2 : 1);
        // The newest request comes first. For favourites there are two, and the first in the list
        // is the favourites page with true. For the calculator there is one, made at sign-in, with
        // false.
        QCOMPARE(clipboardPageRequests.first().favoritesOnly, favoritesOnly);
        QCOMPARE(clipboardPageRequests.first().filter, root->clipboardFilter());
        QVERIFY(!clipboardPageRequests.first().pageTitle);
        // The old page fades out and goes, with its state.
        QTRY_VERIFY(!first);
    }

    void reduceMotionSwitchesAtOnce()
    {
        signedIn();
        // Written after the window was built, so the switch must go by the setting as it is now
        // and not as it was at the start.
        fixture->settings.setValue(QStringLiteral("reduceMotion"), true);
        QPointer<QWidget> first = root->page();
        fixture->store->setSelectedSection(SidebarSection::team);
        // A page that fades in would carry a graphics effect; this one must have none from the
        // start.
        QVERIFY(!root->page()->graphicsEffect());
        // The old page still exists at this point, only hidden, because its deletion waits for the
        // event loop.
        QVERIFY(first && !first->isVisible()); // gone from the screen at once
        QTRY_VERIFY(!first);
    }

    // Leaves the downloads page and returns with no event loop run in between, so the first page
    // may still be on its way out. It must not be picked up again: the return has to make a new
    // page and the old one still has to go.
    void downloadsPageStartsAnewEachTime()
    {
        signedIn();
        fixture->store->setSelectedSection(SidebarSection::downloads);
        QPointer<QWidget> downloads = root->page();
        fixture->store->setSelectedSection(SidebarSection::clipboard);
        fixture->store->setSelectedSection(SidebarSection::downloads);
        QVERIFY(root->page() != downloads.data());
        QTRY_VERIFY(!downloads);
    }

    void qaFeed_data()
    {
        // One column carries three cases, because QString tells a null string from an empty one.
        // Both of those rows expect the question to be emptied.
        QTest::addColumn<QString>("clipboardText"); // null: an image only; empty: nothing at all
        QTest::addColumn<QString>("question");
        QTest::newRow("text") << QStringLiteral("怎么申请退款？") << QStringLiteral("怎么申请退款？");
        QTest::newRow("image only") << QString() << QString();
        QTest::newRow("empty clipboard") << QStringLiteral("") << QString();
    }
    void qaFeed()
    {
        QFETCH(QString, clipboardText);
        QFETCH(QString, question);
        signedIn();
        // Gives the page something to overwrite. Without it, the rows that expect an empty
        // question would pass even if nothing had been fed.
        fixture->store->setQAQuestion(QStringLiteral("an earlier question"));
        // Null is asked for first, since a null string also counts as empty and would take the
        // next branch.
        if (clipboardText.isNull()) {
            auto data = std::make_unique<QMimeData>();
            // An image type with no text format beside it, so a read finds content but no text.
            data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG not really", 15));
            fixture->clipboard.setContent(std::move(data));
        } else if (clipboardText.isEmpty()) {
            fixture->clipboard.clear();
        } else {
            fixture->clipboard.setText(clipboardText);
        }
        // Taken after the clipboard is filled, so that only reads caused by the section changes
        // are counted.
        const int readsBefore = fixture->clipboard.snapshots;

        // Another section does not read the clipboard.
        fixture->store->setSelectedSection(SidebarSection::calculator);
        QCOMPARE(fixture->store->qaQuestion(), QStringLiteral("an earlier question"));

        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        QCOMPARE(fixture->store->qaQuestion(), question);
        // Asks for more reads than before, not for exactly one, as the number of snapshots per
        // visit is not fixed here.
        QVERIFY(fixture->clipboard.snapshots > readsBefore);

        // Chosen again: the clipboard is not read again.
        fixture->store->setQAQuestion(QStringLiteral("typed on the page"));
        // New clipboard content makes a second read visible: it would replace the typed question.
        fixture->clipboard.setText(QStringLiteral("something newer"));
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        QCOMPARE(fixture->store->qaQuestion(), QStringLiteral("typed on the page"));
    }

    // The clipboard's answer comes later: it counts only while the Q&A page
    // is still the one chosen last.
    void lateQaFeedIsDropped()
    {
        signedIn();
        fixture->store->setQAQuestion(QStringLiteral("an earlier question"));
        // Reads stay open from here on until answerRead() answers them, one at a time. The two
        // visits to the Q&A page below leave two open.
        fixture->clipboard.deferReads = true;
        fixture->clipboard.setText(QStringLiteral("first"));
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        fixture->store->setSelectedSection(SidebarSection::calculator);
        fixture->clipboard.setText(QStringLiteral("second"));
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        // This answer belongs to the first visit. The Q&A page is selected again by now, so
        // checking the section alone would let it through; the view must know which visit asked.
        QVERIFY(fixture->clipboard.answerRead());
        QCOMPARE(fixture->store->qaQuestion(), QStringLiteral("an earlier question"));
        // The answer to the second visit is the one that counts, and it brings the text copied
        // before that visit.
        QVERIFY(fixture->clipboard.answerRead());
        QCOMPARE(fixture->store->qaQuestion(), QStringLiteral("second"));
    }

    // The path crosses a page that shares the filter, one that does not use it, and a sign-out,
    // which discards all pages. The filter therefore has to belong to the root view.
    void filterOutlivesPagesAndSignOut()
    {
        signedIn();
        ClipboardPageFilter *filter = root->clipboardFilter();
        filter->setSearch(QStringLiteral("abc"));
        filter->setCategory(ClipCategory::url);
        fixture->store->setSelectedSection(SidebarSection::favorites);
        fixture->store->setSelectedSection(SidebarSection::calculator);
        fixture->authStore->logout();
        fixture->authStore->login(QStringLiteral("13800138000"), QStringLiteral("secret1"));
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        // The same object, not a new one with equal contents.
        QCOMPARE(root->clipboardFilter(), filter);
        QCOMPARE(filter->search(), QStringLiteral("abc"));
        QCOMPARE(filter->category(), ClipCategory::url);
    }

    void layouts_data()
    {
        // An invalid QVariant means that nothing is stored.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("spacing");
        QTest::newRow("default: separated") << QVariant() << 10 << 12;
        QTest::newRow("separated") << QVariant(true) << 10 << 12;
        QTest::newRow("joined") << QVariant(false) << 0 << 0;
        // A number is no answer to a yes-or-no setting, so the default applies; reading 3 as
        // "true" would give the same layout.
        QTest::newRow("not a Boolean: separated") << QVariant(3) << 10 << 12;
    }
    void layouts()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, margin);
        QFETCH(int, spacing);
        // Done by hand instead of through build(), since the setting has to be stored before the
        // view is made.
        fixture = std::make_unique<ShellFixture>(true);
        if (stored.isValid())
            fixture->settings.setValue(QStringLiteral("separateNavigationLayout"), stored);
        root = std::make_unique<RootView>(fixture->env());
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        // Spacing belongs to the box layout, so the cast comes first; it is null for a layout of
        // another kind.
        auto *layout = qobject_cast<QBoxLayout *>(root->content()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
        QCOMPARE(layout->spacing(), spacing);
        // The smallest size and the column's width are the same in each row: separating the parts
        // must not ask for a larger window.
        QCOMPARE(root->content()->minimumSize(), QSize(415, 620));
        QCOMPARE(root->sidebar()->width(), 55);
        // Nobody writes the setting.
        QCOMPARE(fixture->settings.value(QStringLiteral("separateNavigationLayout")), stored);
    }

    void navigationColumn()
    {
        signedIn();
        SidebarView *sidebar = root->sidebar();
        root->resize(415, 700);
        // 16 points to the first row, rows at a 64-point pitch, the gear
        // ending 16 points above the bottom.
        QTRY_COMPARE(sidebar->sectionButton(SidebarSection::clipboard)->geometry(), QRect(4, 16, 47, 56));
        // Favourites is the sixth row, number 5 from zero, so its top is 16 + 5 * 64 = 336. The
        // pitch of 64 is a row of 56 and a gap of 8.
        QCOMPARE(sidebar->sectionButton(SidebarSection::favorites)->geometry().top(), 16 + 5 * 64);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so one is added
        // to get the edge.
        QCOMPARE(sidebar->settingsButton()->geometry().bottom() + 1, sidebar->height() - 16);
        QCOMPARE(sidebar->settingsButton()->height(), 48);

        // Exactly the selected row is marked.
        QTest::mouseClick(sidebar->sectionButton(SidebarSection::calculator), Qt::LeftButton);
        QCOMPARE(fixture->store->selectedSection(), SidebarSection::calculator);
        // Adds up the rows' checked flags as 0 or 1: a sum of 1 means that the previous row was
        // unmarked as well.
        int checked = 0;
        for (SidebarSection section : allSidebarSections())
            checked += sidebar->sectionButton(section)->isChecked();
        QCOMPARE(checked, 1);
        QVERIFY(sidebar->sectionButton(SidebarSection::calculator)->isChecked());
        QVERIFY(QAccessible::queryAccessibleInterface(sidebar->sectionButton(SidebarSection::calculator))->state().checked);

        // A double click on a row never collapses; one on the empty stretch does.
        QTest::mouseDClick(sidebar->sectionButton(SidebarSection::team), Qt::LeftButton);
        // A double click contains ordinary clicks, so the row may be chosen, but the window must
        // stay expanded.
        QVERIFY(!fixture->coordinator->isCollapsed());
        QTest::mouseClick(sidebar->doubleClickArea(), Qt::LeftButton);
        QVERIFY(!fixture->coordinator->isCollapsed());
        QTest::mouseDClick(sidebar->doubleClickArea(), Qt::LeftButton);
        QVERIFY(fixture->coordinator->isCollapsed());
        waitForWindowMotion();
    }

    // A screen reader's action does what a click does, and each control tells
    // whether it is the selected one.
    void accessibilityActionsClick_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<SidebarSection>("section");
        QTest::newRow("navigation row") << "navigation" << SidebarSection::calculator;
        // Pressing the row that is already chosen must leave it chosen, where an ordinary
        // checkable button would switch off.
        QTest::newRow("navigation row already selected") << "navigation" << SidebarSection::clipboard;
        QTest::newRow("edge panel button") << "edge panel" << SidebarSection::downloads;
        // The section is not looked at in this row.
        QTest::newRow("settings button") << "settings" << SidebarSection::clipboard;
    }
    void accessibilityActionsClick()
    {
        QFETCH(QString, control);
        QFETCH(SidebarSection, section);
        signedIn();
        // The edge panel exists only while collapsed, so the window is collapsed before its button
        // is looked up.
        if (control == QLatin1String("edge panel")) {
            fixture->coordinator->toggleCollapse();
            waitForWindowMotion();
        }
        QAbstractButton *button = nullptr;
        if (control == QLatin1String("navigation"))
            button = root->sidebar()->sectionButton(section);
        else if (control == QLatin1String("edge panel"))
            button = root->edgePanel()->sectionButton(section);
        else
            button = root->sidebar()->settingsButton();
        // The interface belongs to Qt's accessibility cache, so the test does not delete it.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        QAccessibleActionInterface *actions = accessible->actionInterface();
        // A row can be checked but not unchecked by pressing it again, so Press is offered and
        // Toggle is not.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

        actions->doAction(QAccessibleActionInterface::pressAction());
        if (control == QLatin1String("settings")) {
            QVERIFY(root->showingSettings());
            // The gear opens a sheet and has no selected state to report.
            QVERIFY(!accessible->state().checkable);
            // Closes the sheet before the test ends; that may take a few events, so the result is
            // polled.
            root->setShowingSettings(false);
            QTRY_VERIFY(!root->showingSettings());
            return;
        }
        QCOMPARE(fixture->store->selectedSection(), section);
        if (control == QLatin1String("edge panel")) {
            QVERIFY(fixture->coordinator->isCollapsed()); // chosen for later, as a click does
            QVERIFY(!accessible->state().checked);
            return;
        }
        QCOMPARE(root->pageSection(), section);
        // Exactly the chosen row reports itself checked.
        for (SidebarSection other : allSidebarSections()) {
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(root->sidebar()->sectionButton(other));
            QVERIFY(row->state().checkable);
            // The flag is an integer bit-field, and QCOMPARE wants the same type on both sides,
            // hence the bool.
            QCOMPARE(bool(row->state().checked), other == section);
        }
    }

    // Collapsing and restoring are double clicks; assistive technology gets
    // the same as a Press, which also obeys the setting that turns them off.
    void doubleClickAreasPressLikeADoubleClick_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("double click on") << true;
        QTest::newRow("double click off") << false;
    }
    void doubleClickAreasPressLikeADoubleClick()
    {
        QFETCH(bool, enabled);
        signedIn();
        // Stored after the window was built, so the areas have to read the setting when they are
        // pressed.
        fixture->settings.setValue(QStringLiteral("doubleClickCollapseEnabled"), enabled);
        // Does what assistive technology does: finds the control by its name, sees that Press is
        // offered, and performs it. The QVERIFY and QCOMPARE in it return from the lambda only.
        const auto press = [](QWidget *widget, const QString &name) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible && accessible->actionInterface());
            QCOMPARE(accessible->text(QAccessible::Name), name);
            QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        press(root->sidebar()->doubleClickArea(), QStringLiteral("导航空白处，双击缩小到右侧"));
        // With the setting on the press collapses the window, with it off nothing happens, so the
        // expected value is the setting itself.
        QCOMPARE(fixture->coordinator->isCollapsed(), enabled);
        // With double clicks off the window is still expanded and has no edge panel to press.
        if (!enabled)
            return;
        waitForWindowMotion();
        press(root->edgePanel(), QStringLiteral("Mirelo侧边栏，双击还原"));
        QVERIFY(!fixture->coordinator->isCollapsed());
        waitForWindowMotion();
    }

    // Presses Tab as a user would and collects each widget that gets the focus. The walk stops at
    // the gear, so the rows must come before it; one that comes after it, or is skipped, fails the
    // test by name.
    void tabReachesTheNavigation()
    {
        signedIn();
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        SidebarView *sidebar = root->sidebar();
        QSet<QWidget *> reached;
        // The limit of 200 ends the loop if the focus goes round without ever reaching the gear.
        for (int i = 0; i < 200 && !reached.contains(sidebar->settingsButton()); ++i) {
            // The key goes to the window itself as long as nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        for (SidebarSection section : allSidebarSections())
            QVERIFY2(reached.contains(sidebar->sectionButton(section)), qPrintable(rawValue(section)));
        QVERIFY(reached.contains(sidebar->settingsButton()));

        // Space on a focused row chooses it, as a click does.
        SectionButton *team = sidebar->sectionButton(SidebarSection::team);
        team->setFocus(Qt::TabFocusReason);
        QTest::keyClick(team, Qt::Key_Space);
        QCOMPARE(fixture->store->selectedSection(), SidebarSection::team);
        QVERIFY(team->isChecked());
    }

    void updateDotAndSettingsSheet()
    {
        signedIn();
        SettingsButton *gear = root->sidebar()->settingsButton();
        QVERIFY(!gear->showsUpdateDot());
        QCOMPARE(gear->accessibleName(), QStringLiteral("设置"));

        // The served version must stay above the running one, or no update is offered and the wait
        // below times out.
        fixture->manifest = R"({"version":"9.0.0","downloadURL":"https://updates.test/Mirelo-9.0.0.deb"})";
        fixture->updateService->checkForUpdates(false);
        QTRY_VERIFY(fixture->updateService->updateAvailable());
        QVERIFY(gear->showsUpdateDot());
        QCOMPARE(gear->accessibleName(), QStringLiteral("设置，有可用更新"));

        // Counted after the check above, so only requests made by opening the sheet would raise
        // it.
        const int checks = fixture->manifestRequests;
        QTest::mouseClick(gear, Qt::LeftButton);
        QVERIFY(root->showingSettings());
        QDialog *sheet = root->settingsSheet();
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // An empty name matches any child, so this only proves that the sheet has content.
        QVERIFY(sheet->findChild<QWidget *>(QString(), Qt::FindChildrenRecursively));
        QCOMPARE(fixture->manifestRequests, checks); // opening the sheet checks nothing
        QPointer<QDialog> guard(sheet);
        sheet->close();
        // Closing must also delete the sheet; a hidden one kept for next time would fail here.
        QTRY_VERIFY(!guard);
        QVERIFY(!root->showingSettings());
    }

    // Signing out from within the sheet removes the window behind it. The sheet has to go by
    // itself, without the test closing it.
    void signOutFromTheSheet()
    {
        signedIn();
        root->setShowingSettings(true);
        QPointer<QDialog> sheet = root->settingsSheet();
        QVERIFY(sheet);
        // The button is looked up by its caption, so a change of that text has to be made here
        // too.
        const auto buttons = sheet->findChildren<QAbstractButton *>();
        QAbstractButton *signOut = nullptr;
        for (QAbstractButton *b : buttons) {
            if (b->text() == QStringLiteral("退出登录"))
                signOut = b;
        }
        QVERIFY(signOut);
        signOut->click();
        QTRY_VERIFY(!sheet);
        QCOMPARE(root->state(), RootView::State::signedOut);
    }

    void silentUpdateCheckOncePerRun()
    {
        // No stored token: the check has to run for a user who is not signed in, too.
        build(false);
        QTRY_COMPARE(fixture->manifestRequests, 1);
        // Shown again (flag changes re-show the window): no second check.
        root->hide();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // Gives a second check time to show up. Polling would not do, as the count is already 1
        // and the comparison would pass at once.
        settle();
        QCOMPARE(fixture->manifestRequests, 1);
        // Silent: a failed check says nothing in the root view.
        QCOMPARE(root->state(), RootView::State::signedOut);
    }

    void edgePanel()
    {
        signedIn();
        // A section for which the panel has no button, so none of the buttons may look selected
        // below.
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        fixture->coordinator->toggleCollapse();
        CompactEdgePanel *panel = root->edgePanel();
        QVERIFY(panel);
        QCOMPARE(panel->accessibleName(), QStringLiteral("Mirelo侧边栏，双击还原"));
        QStringList labels;
        // Goes through the sections the panel itself names, in its order; the captions are
        // compared as a list further down, so their order counts too.
        for (SidebarSection section : CompactEdgePanel::sections()) {
            labels << panel->sectionButton(section)->accessibleName();
            QVERIFY(!panel->sectionButton(section)->isSelected()); // Q&A is not offered
        }
        // Plain buttons to assistive technology, also the selected one.
        fixture->store->setSelectedSection(SidebarSection::team);
        for (SidebarSection section : CompactEdgePanel::sections()) {
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(panel->sectionButton(section));
            QVERIFY(button);
            QVERIFY(!button->state().checkable);
            QVERIFY(!button->state().checked);
        }
        // The selection is still drawn for the eye, through isSelected(), though the accessible
        // state reports nothing.
        QVERIFY(panel->sectionButton(SidebarSection::team)->isSelected());
        // Back to the section without a button, so that the click below has to bring about the
        // selection by itself.
        fixture->store->setSelectedSection(SidebarSection::questionAnswers);
        QCOMPARE(labels, (QStringList{"剪贴板", "团队", "下载", "收藏"}));

        QTest::mouseClick(panel->sectionButton(SidebarSection::downloads), Qt::LeftButton);
        QCOMPARE(fixture->store->selectedSection(), SidebarSection::downloads);
        QVERIFY(panel->sectionButton(SidebarSection::downloads)->isSelected());
        // Choosing a section leaves the window collapsed; its page is seen only after restoring.
        QVERIFY(fixture->coordinator->isCollapsed());
        waitForWindowMotion();

        // Halfway across the panel, which is 84 wide, and near its top. The event goes to the
        // panel itself: a single click there does nothing, a double click restores.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(42, 20));
        QVERIFY(fixture->coordinator->isCollapsed());
        QTest::mouseDClick(panel, Qt::LeftButton, {}, QPoint(42, 20));
        QVERIFY(!fixture->coordinator->isCollapsed());
        // The page is built for the section chosen while collapsed, not for the one that was open
        // before.
        QCOMPARE(root->page()->metaObject()->className(), "DownloadPage");
        waitForWindowMotion();
    }
};

QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"
