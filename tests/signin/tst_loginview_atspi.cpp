// The sign-in screen's tabs as a screen reader finds them on the
// accessibility bus: two tab lists of page tabs, which one is chosen, the
// "已选中" / "未选中" words, and a tab's press doing what a click does.
#include "AccessibilityBus.h"
#include "AppEnvironment.h"
#include "AuthStore.h"
#include "FakeHttpTransport.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "LoginView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Drives a real LoginView from outside its own process: a python child finds the view's tabs over
// AT-SPI, reads or presses them, and prints JSON for the test to compare. Each test gets its own
// AuthStore and view, built on fakes that last as long as the test object. The replies pass
// through run(), are parsed by tabLists() and flattened by selection() into one string list, so a
// whole screen is checked in one comparison. A press is checked twice, on the view itself and in
// what the bus reports afterwards.
Q_DECLARE_METATYPE(AuthMode)
Q_DECLARE_METATYPE(LoginMethod)

namespace {

// Reads the page tab lists of the process named on the command line, or
// presses one of their tabs by name, and prints JSON.
const QString tabScript = QStringLiteral(R"PY(
import json, sys, time
import pyatspi

pid = int(sys.argv[1])
command = sys.argv[2]

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None

def tab_lists(node, found):
    if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST and node.getState().contains(pyatspi.STATE_SHOWING):
        found.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            tab_lists(child, found)
    return found

def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]

# The process joins the bus a moment after it starts.
lists = []
deadline = time.time() + 40
while time.time() < deadline:
    app = application()
    if app is not None:
        lists = tab_lists(app, [])
        if lists:
            break
    time.sleep(0.2)

if command == "describe":
    result = []
    for tab_list in lists:
        tabs = []
        for i in range(tab_list.childCount):
            tab = tab_list.getChildAtIndex(i)
            states = tab.getState()
            tabs.append({"name": tab.name, "role": tab.getRoleName(), "description": tab.description,
                         "selectable": states.contains(pyatspi.STATE_SELECTABLE),
                         "selected": states.contains(pyatspi.STATE_SELECTED),
                         "actions": action_names(tab)})
        result.append({"role": tab_list.getRoleName(), "tabs": tabs})
    print(json.dumps(result))
elif command == "press":
    for tab_list in lists:
        for i in range(tab_list.childCount):
            tab = tab_list.getChildAtIndex(i)
            if tab.name == sys.argv[3]:
                names = [name.lower() for name in action_names(tab)]
                tab.queryAction().doAction(names.index("press"))
                print(json.dumps({"pressed": tab.name}))
                sys.exit(0)
    print(json.dumps({"pressed": None}))
)PY");

} // namespace

// The fakes are declared before the store and the view that use them, so they are destroyed last.
// They are not rebuilt between tests, so what one test stores in them is still there for the next.
class TestLoginViewAtSpi : public QObject
{
    Q_OBJECT

    FakeSettingsStore settings;
    FakeHttpTransport http;
    FakeKeychain keychain;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<LoginView> view;

    // Puts this process's id before the caller's arguments: run({"press", "注册"}) reaches the
    // script as argv[1] = pid, argv[2] = "press", argv[3] = "注册". The script may wait 40 s for the
    // tabs, which fits in runScript's default 60 s.
    AccessibilityBus::ScriptResult run(const QStringList &arguments)
    {
        const auto result = AccessibilityBus::runScript(
            tabScript, QStringList{QString::number(QCoreApplication::applicationPid())} + arguments);
        // Only warns, so the python traceback reaches the test log; the caller decides whether the
        // test fails.
        if (!result.finished || result.exitCode != 0)
            qWarning("script: %s", result.errors.constData());
        return result;
    }
    // The showing tab lists as the bus reports them.
    QJsonArray tabLists()
    {
        const auto result = run({QStringLiteral("describe")});
        // A failed script gives an empty array, the same as a screen with no tab lists. The
        // retrying comparison can then simply ask again.
        if (!result.finished || result.exitCode != 0)
            return {};
        return QJsonDocument::fromJson(result.output).array();
    }
    // Caption, then "selected" or "-", for each tab of each list.
    static QStringList selection(const QJsonArray &lists)
    {
        // The borders between lists are lost here: two lists of two tabs give eight entries in a
        // row, one list gives four.
        QStringList seen;
        for (const QJsonValue &list : lists) {
            for (const QJsonValue &tab : list[QStringLiteral("tabs")].toArray())
                seen << tab[QStringLiteral("name")].toString()
                     << (tab[QStringLiteral("selected")].toBool() ? QStringLiteral("selected") : QStringLiteral("-"));
        }
        return seen;
    }

private Q_SLOTS:
    void init()
    {
        settings.setValue(QStringLiteral("reduceMotion"), true);
        auth = std::make_unique<AuthStore>(http, keychain, QUrl(QStringLiteral("http://cloud.test")),
                                           QStringLiteral("test.mirelo.auth"));
        // The view is built only once the store has finished restoring, so it starts from a
        // settled signed-out state. If this times out, the test function does not run.
        QTRY_VERIFY(!auth->isRestoring());
        AppEnvironment env;
        env.authStore = auth.get();
        env.settings = &settings;
        view = std::make_unique<LoginView>(env);
        view->resize(LoginView::authWidth, LoginView::contentHeight);
        view->show();
        // The script counts only tab lists in the SHOWING state, so the window must be on screen
        // before it looks.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        // The view goes first: it was given a raw pointer to the store.
        view.reset();
        auth.reset();
    }

    void tabsAreTabLists()
    {
        const QJsonArray lists = tabLists();
        // Also catches the empty array of a failed script, which would otherwise skip the loop and
        // its checks.
        QCOMPARE(lists.size(), 2);
        for (const QJsonValue &list : lists) {
            QCOMPARE(list[QStringLiteral("role")].toString(), QStringLiteral("page tab list"));
            // The two tabs and nothing else (the track's outline is no child).
            const QJsonArray tabs = list[QStringLiteral("tabs")].toArray();
            QCOMPARE(tabs.size(), 2);
            for (const QJsonValue &tab : tabs) {
                const QString name = tab[QStringLiteral("name")].toString();
                QCOMPARE(tab[QStringLiteral("role")].toString(), QStringLiteral("page tab"));
                QVERIFY2(tab[QStringLiteral("selectable")].toBool(), qPrintable(name));
                QCOMPARE(tab[QStringLiteral("description")].toString(),
                         tab[QStringLiteral("selected")].toBool() ? QStringLiteral("已选中")
                                                                  : QStringLiteral("未选中"));
                // The case matters here, while the script's press command lowercases action names
                // before it looks for "press".
                QVERIFY2(tab[QStringLiteral("actions")].toVariant().toStringList().contains(QStringLiteral("Press")),
                         qPrintable(name));
            }
        }
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE(selection(lists),
                 (QStringList{"登录", "selected", "注册", "-", "验证码登录", "selected", "密码登录", "-"}));
    }

    void pressDoesWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("tab");
        // An enum can be a column type because of the metatype declarations at the top.
        QTest::addColumn<AuthMode>("mode");
        QTest::addColumn<LoginMethod>("method");
        QTest::addColumn<QStringList>("selection"); // as the bus reports it afterwards
        // One list of two tabs, so four entries. The method stays smsCode although its tabs are
        // gone.
        QTest::newRow("register tab") << "注册" << AuthMode::registerAccount << LoginMethod::smsCode
                                      << QStringList{"登录", "-", "注册", "selected"};
        QTest::newRow("password method") << "密码登录" << AuthMode::login << LoginMethod::password
                                         << QStringList{"登录", "selected", "注册", "-", "验证码登录", "-",
                                                        "密码登录", "selected"};
        // Pressing the chosen tab must leave it chosen, not toggle it off.
        QTest::newRow("the chosen tab again") << "登录" << AuthMode::login << LoginMethod::smsCode
                                              << QStringList{"登录", "selected", "注册", "-", "验证码登录",
                                                             "selected", "密码登录", "-"};
    }
    void pressDoesWhatAClickDoes()
    {
        QFETCH(QString, tab);
        QFETCH(AuthMode, mode);
        QFETCH(LoginMethod, method);
        // Hides the selection() method inside this function, hence the this-> in the last
        // comparison.
        QFETCH(QStringList, selection);
        const auto pressed = run({QStringLiteral("press"), tab});
        QVERIFY(pressed.finished);
        // The script prints null when no showing tab has this name, which reads as an empty string
        // and fails here. A match only says the action was called; the checks below show its
        // effect.
        QCOMPARE(QJsonDocument::fromJson(pressed.output)[QStringLiteral("pressed")].toString(), tab);
        QTRY_COMPARE(view->mode(), mode);
        QCOMPARE(view->loginMethod(), method);
        // The register form has no method tabs: only the tab list above it shows.
        // The bus learns of the change after the view does; a loaded machine
        // can report the tab lists between the two.
        QTRY_COMPARE_WITH_TIMEOUT(this->selection(tabLists()), selection, 30000);
    }
};

// The moc include has to follow the class, because Q_OBJECT is used in a .cpp file.
MIRELO_ACCESSIBILITY_TEST_MAIN(TestLoginViewAtSpi, QApplication)
#include "tst_loginview_atspi.moc"
