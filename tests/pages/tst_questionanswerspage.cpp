// The Q&A page against the real store (signed in through the local cloud
// service, files in a temporary folder) and the real X clipboard of a
// display of the test's own, with xclip as the other program.
#include "AccessibilityBus.h"
#include "PrivateXServer.h"
#include "Screenshot.h"

#include "AuthStore.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeFileChooser.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "PlainJson.h"
#include "QAListFile.h"
#include "QAEditorSheet.h"
#include "QAEntryListModel.h"
#include "QAEntryListView.h"
#include "VerbatimTextEdit.h"
#include "QtClipboard.h"
#include "QtHttpTransport.h"
#include "QuestionAnswersPage.h"
#include "TextLines.h"
#include "Theme.h"
#include "TintedButton.h"
#include "WrappingLabel.h"
#include "Xclip.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {
const QString refundQuestion = QStringLiteral("怎么退款");
const QString refundAnswer = QStringLiteral("退款请在订单页申请");
// This answer belongs to the fourth fixture entry, whose question equals the first one's. It shows
// up only once the first entry is disabled or deleted, and that is how tests see that recognition
// moved on to another entry.
const QString secondRefundAnswer = QStringLiteral("第二个答案");
const QString shippingQuestion = QStringLiteral("发货时间");
const QString shippingAnswer = QStringLiteral("一般 48 小时内发货");
const QString disabledQuestion = QStringLiteral("停用的问题");

// Keeps the list's order and its duplicates, so one comparison checks which entries are there and
// where they stand, without their ids or other fields.
QStringList questions(const QList<QAEntry> &entries)
{
    QStringList out;
    for (const QAEntry &e : entries)
        out << e.question;
    return out;
}

// An object without an accessible interface gives an empty name, so a comparison with the expected
// caption fails instead of dereferencing null.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Types any text, one character a key press (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text)
{
    // Walks the text by UTF-16 units but sends a surrogate pair as one key press: for a pair at
    // index 3, n is 2, mid(3, 2) is sent, and i moves on to 4 before the loop adds its own step.
    // Sending the halves apart would hand the widget two broken characters. A high surrogate that
    // ends the text has no partner and is sent alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // The key code is unknown on purpose of the event's text: the text widgets insert what the
        // event carries, so Chinese characters need no key of their own.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Triggers the object's accessible press action, the way assistive technology would, with no mouse
// event involved. False means that the object offers no actions. True says only that the action
// was asked for, so callers still check, and often wait for, its effect.
bool press(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface || !iface->actionInterface())
        return false;
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}
} // namespace

// Each test gets its own cloud service, sign-in, store and page from init(), and cleanup() takes
// them down in the opposite order. Tests act on the page's widgets and then compare three views of
// the same data: the store's entries, the list model's rows and, in the later tests, the file on
// disk. The clipboard, the file transfers and the file loads finish after the click that starts
// them, so their results are waited for, while plain edits are compared at once.
class TestQuestionAnswersPage : public QObject
{
    Q_OBJECT

    const QString phone = QStringLiteral("13800000111");
    // The token in the keychain and the AuthStore must use this same service name. With two
    // different names the sign-in would find no token, and init() would time out waiting for a
    // user.
    const QString keychainService = QStringLiteral("app.mirelo.test.pages.auth");
    // The store writes its list files below this folder. It is replaced for each test, so a test
    // starts without the lists of the one before, yet it outlives a store that a test builds a
    // second time over the same files.
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QTemporaryDir> m_cloudDir;
    std::unique_ptr<DevCloudServer> m_cloud;
    QtHttpTransport m_http;
    FakeKeychain m_keychain;
    FakeSettingsStore m_settings;
    FakeWorkspace m_workspace;
    FakeFileChooser m_chooser;
    std::unique_ptr<QtClipboard> m_clipboard;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<QuestionAnswersPage> m_page;
    // The xclip processes that own the clipboard. An X selection is served by its owner when
    // somebody asks for it, so a process must stay alive for as long as a test may still read what
    // it offered.
    std::vector<std::unique_ptr<QProcess>> m_owners;
    // Unlike the two folders above, this one lasts for the whole run, so files written here by one
    // test are still there in the next. Tests that use a name again overwrite the file.
    QTemporaryDir m_files;

    // These accessors follow the pointers at each call, so they reach the new store or page after
    // a test has rebuilt one. A reference or widget pointer kept from before the rebuild is
    // dangling, and none of them may be called while its pointer is null.
    ClipboardStore &store() { return *m_store; }
    QuestionAnswersPage &page() { return *m_page; }
    QAEntryListView &list() { return *m_page->list(); }

    // The list the tests start from, in this order.
    static QList<QAEntry> fixtureEntries()
    {
        // The order carries meaning. Rows 0 and 3 share a question, so row 0 answers it while it
        // is enabled; row 1 has an alias; row 2 is switched off by its last argument and must not
        // be recognised. Tests address these rows by number.
        return {
            QAEntry(refundQuestion, refundAnswer),
            QAEntry(shippingQuestion, shippingAnswer, QStringLiteral("什么时候发货")),
            QAEntry(disabledQuestion, QStringLiteral("不会出现"), {}, {}, {}, {}, false),
            QAEntry(refundQuestion, secondRefundAnswer),
        };
    }

    void setEntries(const QList<QAEntry> &entries)
    {
        // Loops over a copy, because each removal changes the store's own list.
        for (const QAEntry &e : QList<QAEntry>(store().qaEntries()))
            store().removeQA(e);
        // A new entry goes to the top of the list, so the entries are saved last to first: for A,
        // B, C the saves are C, B, A, which leaves A on top. Saving them forwards would turn the
        // fixture upside down.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            store().saveQA(*it);
    }

    // Another program takes the clipboard with one format.
    bool offer(const QByteArray &bytes, const QString &target = QString())
    {
        // The count is read before xclip starts. Read afterwards, it could already include the
        // change, and the wait below would then run out although the offer had worked.
        const int before = m_clipboard->changeCount();
        std::unique_ptr<QProcess> process = Xclip::own(bytes, target);
        if (!process)
            return false;
        // Handed to m_owners before the wait, so the process lives on after this returns and can
        // serve the clipboard until cleanup() ends it.
        m_owners.push_back(std::move(process));
        return QTest::qWaitFor([&] { return m_clipboard->changeCount() > before; }, 10000);
    }

    // Clicks "读取剪贴板"; returns once the text it read is the question (it
    // arrives from the clipboard's own thread).
    bool clickReadClipboard()
    {
        // The spy exists before the click, so a signal that arrives while the click is handled is
        // counted too, and the wait starts only if none came. Any change of the question ends the
        // wait, whatever its text, so callers compare the text themselves.
        QSignalSpy questionSet(&store(), &ClipboardStore::qaQuestionChanged);
        QTest::mouseClick(page().readClipboardButton(), Qt::LeftButton);
        return !questionSet.isEmpty() || questionSet.wait(10000);
    }

    // Adds at the cursor instead of replacing: a line edit selects its whole text when Tab brings
    // the focus, but not for this focus reason. A caller that wants to replace the text selects it
    // first.
    void typeInto(QWidget *widget, const QString &text)
    {
        widget->setFocus(Qt::OtherFocusReason);
        typeText(widget, text);
    }

    // Where a row's button is in the window, with the row scrolled into view.
    QPoint rowButtonInWindow(int row, QAEntryRowDelegate::Button button)
    {
        // The button's place depends on the scroll position, so the row is scrolled in first, the
        // view gets 20 ms to settle, and only then is the rectangle read and mapped from the
        // viewport to the window.
        list().scrollTo(list().model()->index(row, 0));
        QTest::qWait(20);
        return list().viewport()->mapTo(page().window(), list().buttonRect(row, button).center());
    }

    void clickRowButton(int row, QAEntryRowDelegate::Button button)
    {
        // Through the window, so the click finds its widget as a real one would.
        QTest::mouseClick(page().window()->windowHandle(), Qt::LeftButton, {}, rowButtonInWindow(row, button));
    }

    // The answer as the only entry, opened in the editor.
    QAEditorSheet *editAnswer(const QString &answer)
    {
        // The entry goes on top of the fixture entries, so it is row 0 for the click here and the
        // store's first entry for the checks in saveAndReopen(). Null if no sheet shows up in
        // time.
        store().saveQA(QAEntry(QStringLiteral("特殊字符"), answer));
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        return waitForSheet();
    }

    // "\n" is Return, "\b" Backspace, "⌦" Delete, "←" Left, "⇠" and "⇢" Shift+Left and
    // Shift+Right, "✂" Ctrl+X, "↶" Ctrl+Z, "↷" Ctrl+Shift+Z; anything else is typed.
    static void pressKeys(QPlainTextEdit *editor, const QString &keys)
    {
        // The keys act on the state the earlier ones left: "⇢⇢" selects two characters, and a
        // following "⌦" deletes both. The text is taken one UTF-16 unit at a time, so a typed
        // character must fit in one unit; typeText() would see just half of a pair.
        for (const QChar c : keys) {
            if (c == u'\n')
                QTest::keyClick(editor, Qt::Key_Return);
            else if (c == u'\b')
                QTest::keyClick(editor, Qt::Key_Backspace);
            else if (c == u'⌦')
                QTest::keyClick(editor, Qt::Key_Delete);
            else if (c == u'←')
                QTest::keyClick(editor, Qt::Key_Left);
            else if (c == u'⇠')
                QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
            else if (c == u'⇢')
                QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
            else if (c == u'✂')
                QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
            else if (c == u'↶')
                QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            else if (c == u'↷')
                QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else
                typeText(editor, QString(c));
        }
    }

    // Drags the editor's selection with the mouse and lets go at `position`,
    // with `held` down; says whether Qt's own drag ran. The press is on the
    // selection's first character that is not a line break.
    static bool dragSelection(QPlainTextEdit *editor, int position, Qt::KeyboardModifiers held = {})
    {
        QWidget *viewport = editor->viewport();
        // A line break has no glyph to press on, so the grab moves on to the first real character.
        // With "甲\r\n乙丙" and the selection from 1 to 3, position 1 is the break and the press
        // lands on 乙 at 2. The selection must hold at least one such character, or the grab would
        // leave it.
        int grabAt = editor->textCursor().selectionStart();
        while (editor->document()->characterAt(grabAt) == QChar::ParagraphSeparator)
            ++grabAt;
        QTextCursor at = editor->textCursor();
        at.setPosition(grabAt);
        const QRect first = editor->cursorRect(at);
        at.movePosition(QTextCursor::Right);
        // Halfway between the cursor positions before and after the character, which is the middle
        // of its glyph. A press on the edge could count as outside the selection and would then
        // start a new selection instead of a drag.
        const QPoint grab((first.center().x() + editor->cursorRect(at).center().x()) / 2, first.center().y());
        at.setPosition(position);
        // Both points are worked out before the press, while the document is unchanged. That is
        // why `position` counts characters as they stood before the drag, with the selection still
        // in its old place.
        const QPoint drop = editor->cursorRect(at).center();

        // Qt's drag runs its own loop: the timer lets go once it runs.
        const QList<QDrag *> earlier = viewport->findChildren<QDrag *>();
        // Stays false when the mouse move starts no drag. Callers must check it, since otherwise a
        // plain press and move could pass for a drag.
        bool dragging = false;
        QTimer letGo;
        letGo.setInterval(10);
        QObject::connect(&letGo, &QTimer::timeout, viewport, [&] {
            const QList<QDrag *> drags = viewport->findChildren<QDrag *>();
            // Drag objects of an earlier call may still be children of the viewport, so only one
            // that was not there before counts. Until it appears the timer keeps ticking every 10
            // ms.
            if (std::all_of(drags.cbegin(), drags.cend(), [&](QDrag *d) { return earlier.contains(d); }))
                return;
            letGo.stop();
            dragging = true;
            // Ends on the drop point itself, coming from one pixel below it, with time after each
            // move for the drag's own loop to handle it before the button goes up.
            for (const QPoint &p : {drop + QPoint(0, 1), drop}) {
                QTest::mouseMove(viewport, p);
                QTest::qWait(50);
            }
            // The modifiers go with the release and not with the press, as it is the state at the
            // drop that makes it a copy (Ctrl) or a move.
            QTest::mouseRelease(viewport, Qt::LeftButton, held, drop);
        });
        letGo.start();
        QTest::mousePress(viewport, Qt::LeftButton, {}, grab);
        // Past the drag distance: returns once the drag is over.
        QTest::mouseMove(viewport, grab + QPoint(0, QApplication::startDragDistance() + 4));
        // When a drag ran, its handler has stopped the timer already. When none started, this
        // keeps the handler from firing after the function has returned, where its captured locals
        // would be gone.
        letGo.stop();
        return dragging;
    }

    // Saves, and checks what was stored and what the editor shows when opened again.
    void saveAndReopen(QAEditorSheet *sheet, const QString &saved)
    {
        // The raw text keeps the paragraph separators, line separators and non-breaking spaces
        // that the plain text would turn into newlines and ordinary spaces, so a change among them
        // is noticed after reopening.
        const QString edited = sheet->answerEditor()->document()->toRawText();
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        // A failing check leaves this helper only, not the test that called it. The callers
        // therefore make this their last step, so nothing runs on after a failure.
        QCOMPARE(store().qaEntries().first().answer, saved);

        // Opened again, it shows the lines it showed when saved.
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        // The sheet is looked up again, since the pointer passed in belongs to the editor that was
        // just closed.
        sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->answerEditor()->document()->toRawText(), edited);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
    }

    // Runs a pyatspi script on this process, as a screen reader would; what it printed.
    static std::optional<QByteArray> overTheBus(const QString &script)
    {
        // The script learns from the process id which application on the bus to look at. The
        // result is empty if the script did not finish or ended with an error, whose text is
        // printed as a warning; a script that ran well but printed nothing still gives a value.
        const AccessibilityBus::ScriptResult result = AccessibilityBus::runScript(
            AccessibilityBus::scriptPrelude() + script, {QString::number(QCoreApplication::applicationPid())});
        if (!result.finished || result.exitCode != 0) {
            qWarning("script: %s", result.errors.constData());
            return std::nullopt;
        }
        return result.output;
    }

    QAEditorSheet *waitForSheet()
    {
        // Waits for a sheet that is visible and not merely created, since the callers click and
        // type into it right away. Null after five seconds, which each caller checks before using
        // it.
        if (!QTest::qWaitFor([&] { return page().editorSheet() && page().editorSheet()->isVisible(); }, 5000))
            return nullptr;
        return page().editorSheet();
    }

    // The signed-in account's list file.
    QString qaFile() const
    {
        // Needs a signed-in user, because the path holds the user's id. A test that signs out or
        // destroys the auth store's user has to take the path beforehand.
        return m_dataDir->path() + QStringLiteral("/MireloNative/users/") + PlainJson::uuidText(m_auth->currentUser()->id)
            + QStringLiteral("/qa-entries.json");
    }

    static QStringList questionsInFile(const QString &path)
    {
        // A file that is missing, unreadable or undecodable gives an empty list, just as a file
        // with no entries does. It proves something only when compared with questions that are
        // expected to be there.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return questions(QAEntry::listFromJsonBytes(file.readAll()).value_or(QList<QAEntry>{}));
    }

    QString matchText() { return page().matchLine()->text(); }
    QString answerText() { return page().answerArea()->toPlainText(); }

    // A page over the store, shown and active.
    void showPage()
    {
        // The environment holds bare pointers, so all of these objects must outlive the page.
        // Whoever replaces the store has to drop the page first and call this again.
        AppEnvironment env;
        env.authStore = m_auth.get();
        env.store = m_store.get();
        env.settings = &m_settings;
        env.clipboard = m_clipboard.get();
        env.workspace = &m_workspace;
        env.fileChooser = &m_chooser;
        m_page = std::make_unique<QuestionAnswersPage>(env);
        m_page->resize(360, 700);
        m_page->show();
        m_page->activateWindow();
        // The focus checks and the keyboard tests need an active window: without one the
        // application has no focus widget, whatever setFocus() was called on.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }

private Q_SLOTS:
    void init()
    {
        m_dataDir = std::make_unique<QTemporaryDir>();
        m_cloudDir = std::make_unique<QTemporaryDir>();
        m_cloud = std::make_unique<DevCloudServer>(m_cloudDir->path());
        m_cloud->setPasswordIterations(1000);
        QVERIFY(m_cloud->listen());
        QVERIFY(m_cloud->addAccount(phone, "pass-1234"));
        const auto token = m_cloud->issueToken(phone);
        QVERIFY(token);
        // Put in place before the AuthStore is built, which then signs in from the stored token
        // without a password. The account and its token must exist on the service by now.
        m_keychain.items.insert({keychainService, AuthStore::keychainAccount()}, token->toUtf8());
        m_clipboard = std::make_unique<QtClipboard>();
        m_auth = std::make_unique<AuthStore>(m_http, m_keychain, m_cloud->baseUrl(), keychainService);
        // Built from the auth store and the clipboard above, which therefore have to exist first
        // and go last.
        m_store = std::make_unique<ClipboardStore>(*m_auth, *m_clipboard, m_workspace, m_settings, m_dataDir->path());
        // A fresh chooser, so that answers set by an earlier test do not open or save anything
        // here and its call counts start at zero. templateAndCancelledPanels() relies on exact
        // counts.
        m_chooser = FakeFileChooser();
        m_store->setFileChooser(&m_chooser);
        QTRY_VERIFY_WITH_TIMEOUT(m_auth->currentUser().has_value(), 10000);
        // The account's reload has run once its sample entry is there.
        QTRY_VERIFY_WITH_TIMEOUT(!m_store->qaEntries().isEmpty(), 10000);
        // Done after the sample has arrived, because a reload that came in later would bring the
        // sample in among the fixture. The sample itself is among the entries this removes.
        setEntries(fixtureEntries());
        showPage();
    }

    void cleanup()
    {
        // The page goes first because it points at everything else, then the store before the auth
        // store and clipboard it was built on. The cloud service goes last, so the clients do not
        // outlive it.
        m_page.reset();
        Xclip::end(m_owners);
        m_store.reset();
        m_auth.reset();
        m_clipboard.reset();
        m_cloud.reset();
    }

    void listShowsTheStoresEntries()
    {
        QCOMPARE(list().model()->rowCount(), 4);
        QCOMPARE(list().model()->index(1, 0).data().toString(), shippingQuestion);
        // A question left empty, and one of spaces only.
        store().saveQA(QAEntry(QString(), QStringLiteral("无题")));
        // Two saves, so the later one is row 0 and the empty question moves to row 1. Spaces are
        // shown as they are; the placeholder is for a question with no characters at all.
        store().saveQA(QAEntry(QStringLiteral("   "), QStringLiteral("空白")));
        QCOMPARE(list().model()->index(0, 0).data().toString(), QStringLiteral("   "));
        QCOMPARE(list().model()->index(1, 0).data().toString(), QStringLiteral("未填写问题"));
    }

    void typingRecognisesAsYouType_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("answer");

        QTest::newRow("exact question; the earlier of two equal ones")
            << refundQuestion << QStringLiteral("问题：") + refundQuestion << refundAnswer;
        // Recognition passes over spaces and closing punctuation: " 怎么 退款？" comes down to "怎么退款",
        // which is the stored question. The field itself keeps what was typed.
        QTest::newRow("full-width question mark and spaces") << QStringLiteral(" 怎么 退款？") << QStringLiteral("问题：") + refundQuestion << refundAnswer;
        QTest::newRow("alias") << QStringLiteral("什么时候发货") << QStringLiteral("问题：") + shippingQuestion << shippingAnswer;
        QTest::newRow("disabled entry") << disabledQuestion << QStringLiteral("还没有匹配的问题") << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("还没有匹配的问题") << QString();
        QTest::newRow("no entry") << QStringLiteral("天气如何") << QStringLiteral("还没有匹配的问题") << QString();
    }

    void typingRecognisesAsYouType()
    {
        QFETCH(QString, typed);
        QFETCH(QString, match);
        QFETCH(QString, answer);

        QLineEdit *field = page().questionField();
        field->setFocus(Qt::OtherFocusReason);
        // Every keystroke goes to recognition at once, and the cursor stays put.
        for (const QChar c : typed) {
            typeText(field, QString(c));
            QCOMPARE(store().qaQuestion(), field->text());
            QCOMPARE(field->cursorPosition(), field->text().size());
            // The expected line comes from the store here, since a prefix may or may not match on
            // the way to the full text. That proves the page follows the store at each key; the
            // fixed strings after the loop prove that the final result is right.
            const QString shown = store().qaMatchedQuestion().isEmpty()
                ? QStringLiteral("还没有匹配的问题")
                : QStringLiteral("问题：") + store().qaMatchedQuestion();
            QCOMPARE(matchText(), shown);
        }
        QCOMPARE(field->text(), typed);
        QCOMPARE(matchText(), match);
        QCOMPARE(answerText(), answer);
        QCOMPARE(page().copyAnswerButton()->isEnabled(), !answer.isEmpty());
        const QColor colour = page().matchLine()->palette().color(QPalette::WindowText);
        // The colour separates a match from the hint. Each row of this table with no answer also
        // has no match, so the empty answer can stand for both.
        QCOMPARE(colour, answer.isEmpty() ? Theme::mutedInk() : QuestionAnswersPage::matchedColor());

        // Clearing the field by hand shows no match.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(store().qaQuestion(), QString());
        QCOMPARE(matchText(), QStringLiteral("还没有匹配的问题"));
        QCOMPARE(answerText(), QString());
        QVERIFY(!page().copyAnswerButton()->isEnabled());
    }

    void matchLineSaysWhatMatched_data()
    {
        QTest::addColumn<QAEntry>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("screenshot");

        // The question is empty, so recognition can reach the entry only by its alias. The match
        // line must then show the placeholder and not a bare "问题：" with nothing after it.
        QTest::newRow("an empty question, matched by an alias")
            << QAEntry(QString(), QStringLiteral("无题的答案"), QStringLiteral("别名问法")) << QStringLiteral("别名问法")
            << QStringLiteral("问题：未填写问题") << QStringLiteral("qa-page-empty-question-match.png");
        QTest::newRow("markup in a question is shown as typed")
            << QAEntry(QStringLiteral("<b>粗体</b>&amp;问题"), QStringLiteral("答"), QStringLiteral("标记"))
            << QStringLiteral("标记") << QStringLiteral("问题：<b>粗体</b>&amp;问题") << QStringLiteral("qa-page-markup-match.png");
    }

    void matchLineSaysWhatMatched()
    {
        QFETCH(QAEntry, entry);
        QFETCH(QString, typed);
        QFETCH(QString, match);
        QFETCH(QString, screenshot);

        store().saveQA(entry);
        typeInto(page().questionField(), typed);
        // Saved before the comparisons, so a failing run leaves a picture to look at.
        saveScreenshot(page().grab().toImage(), screenshot);
        QCOMPARE(answerText(), entry.answer);
        QCOMPARE(matchText(), match);
        // With a label's automatic format, "<b>粗体</b>&amp;问题" would be drawn as bold text and a
        // single "&", which is not what the user wrote.
        QCOMPARE(page().matchLine()->textFormat(), Qt::PlainText);
        QCOMPARE(page().matchLine()->palette().color(QPalette::WindowText), QuestionAnswersPage::matchedColor());
        QVERIFY(page().copyAnswerButton()->isEnabled());
    }

    void editingInTheMiddleKeepsTheCursor()
    {
        QLineEdit *field = page().questionField();
        typeInto(field, QStringLiteral("退款"));
        QTest::keyClick(field, Qt::Key_Home);
        typeText(field, QStringLiteral("怎么"));
        QCOMPARE(field->text(), refundQuestion);
        // Two characters were typed at the front of four, so the cursor belongs at 2. If the page
        // wrote the question back into the field with setText(), the cursor would jump to 4 and
        // the next key would land in the wrong place.
        QCOMPARE(field->cursorPosition(), 2);
        QCOMPARE(matchText(), QStringLiteral("问题：") + refundQuestion);
    }

    void answerAreaTakesNoTyping()
    {
        typeInto(page().questionField(), refundQuestion);
        QPlainTextEdit *answer = page().answerArea();
        QVERIFY(answer->isReadOnly());
        QVERIFY(answer->isEnabled()); // drawn as text, not greyed
        QCOMPARE(answer->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(answer->viewport(), Qt::LeftButton);
        QVERIFY(!answer->hasFocus());
        // Sent straight to the widget, past the focus policy, so this checks that the area itself
        // refuses text and not merely that it cannot be reached.
        typeText(answer, QStringLiteral("abc"));
        QCOMPARE(answerText(), refundAnswer);
        QCOMPARE(store().qaAnswer(), refundAnswer);
    }

    void readClipboard_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("match");

        QTest::newRow("a stored question")
            << refundQuestion.toUtf8() << QString() << refundQuestion << QStringLiteral("问题：") + refundQuestion;
        QTest::newRow("taken unchanged, not trimmed") << QStringLiteral("  什么时候发货  ").toUtf8() << QString()
                                                     << QStringLiteral("  什么时候发货  ")
                                                     << QStringLiteral("问题：") + shippingQuestion;
        // The bytes are offered as an image and nothing else, so there is no text to read. The
        // result is an empty question, and not the old one left standing.
        QTest::newRow("no text: the question empties")
            << QByteArray("\x89PNG\r\n") << QStringLiteral("image/png") << QString() << QStringLiteral("还没有匹配的问题");
    }

    void readClipboard()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QString, target);
        QFETCH(QString, question);
        QFETCH(QString, match);

        // Gives the field something to lose. In the image row the question then really changes,
        // from this text to nothing, and clickReadClipboard() waits for just such a change.
        typeInto(page().questionField(), QStringLiteral("之前的问题"));
        QVERIFY(offer(offered, target));
        QVERIFY(clickReadClipboard());
        QCOMPARE(store().qaQuestion(), question);
        QCOMPARE(page().questionField()->text(), question);
        QCOMPARE(matchText(), match);
        // Holds for this table because each row with a question that is not blank also has a
        // match.
        QCOMPARE(page().copyAnswerButton()->isEnabled(), question.trimmed().size() > 0);
    }

    void copyAnswerPutsItOnTheClipboard()
    {
        QVERIFY(!page().copyAnswerButton()->isEnabled());
        typeInto(page().questionField(), shippingQuestion);
        QVERIFY(page().copyAnswerButton()->isEnabled());
        QTest::mouseClick(page().copyAnswerButton(), Qt::LeftButton);
        // Read back by another program, so it checks what other applications get from the
        // clipboard and not merely what this process believes it put there.
        QCOMPARE(QString::fromUtf8(Xclip::read(QStringLiteral("UTF8_STRING"))), shippingAnswer);
    }

    void newThenCancelAddsNothing()
    {
        QTest::mouseClick(page().newButton(), Qt::LeftButton);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
        QCOMPARE(sheet->width(), QAEditorSheet::sheetWidth);
        QCOMPARE(sheet->title(), QStringLiteral("新建问答"));
        // The title follows the question as it is typed and emptied.
        typeInto(sheet->questionField(), QStringLiteral("新"));
        // The title goes by whether the question has text, not by whether the entry is already
        // stored. A new entry with a question therefore reads "编辑问答", and a stored one without a
        // question reads "新建问答".
        QCOMPARE(sheet->title(), QStringLiteral("编辑问答"));
        QTest::keyClick(sheet->questionField(), Qt::Key_Backspace);
        QCOMPARE(sheet->title(), QStringLiteral("新建问答"));
        typeInto(sheet->answerEditor(), QStringLiteral("不会保存"));

        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        QCOMPARE(store().qaEntries().size(), fixtureEntries().size());
    }

    void newThenSaveStoresExactlyWhatWasTyped()
    {
        QTest::mouseClick(page().newButton(), Qt::LeftButton);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        // Read while the sheet is open, because the entry being edited goes away with it. The
        // stored entry must carry this very id.
        const QUuid id = page().editingEntry()->id;
        // Outer spaces, a comma and quotes, which trimming or CSV-style escaping would change. The
        // later fields carry outer spaces for the same reason.
        typeInto(sheet->questionField(), QStringLiteral("  会员怎么开通, \"年卡\"  "));
        typeInto(sheet->answerEditor(), QStringLiteral("打开设置"));
        QTest::keyClick(sheet->answerEditor(), Qt::Key_Return);
        typeText(sheet->answerEditor(), QStringLiteral("点击会员 "));
        typeInto(sheet->aliasesField(), QStringLiteral(" 开会员|年卡 "));
        typeInto(sheet->keywordsField(), QStringLiteral("会员"));
        typeInto(sheet->categoryField(), QStringLiteral("账户"));
        typeInto(sheet->noteField(), QStringLiteral("备注 "));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());

        const QAEntry saved = store().qaEntries().first();
        QCOMPARE(saved.id, id);
        QCOMPARE(saved.question, QStringLiteral("  会员怎么开通, \"年卡\"  "));
        QCOMPARE(saved.answer, QStringLiteral("打开设置\n点击会员 "));
        QCOMPARE(saved.aliases, QStringLiteral(" 开会员|年卡 "));
        QCOMPARE(saved.keywords, QStringLiteral("会员"));
        QCOMPARE(saved.category, QStringLiteral("账户"));
        QCOMPARE(saved.note, QStringLiteral("备注 "));
        QVERIFY(saved.enabled);
        QCOMPARE(store().qaEntries().size(), fixtureEntries().size() + 1);
        QCOMPARE(list().model()->index(0, 0).data().toString(), saved.question);
        // The saved entry takes part in recognition at once.
        typeInto(page().questionField(), QStringLiteral("年卡"));
        QCOMPARE(store().qaAnswer(), saved.answer);
    }

    void newThenSaveAtOnceAddsABlankEntry()
    {
        QTest::mouseClick(page().newButton(), Qt::LeftButton);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        // Nothing is required of an entry: the store holds truly empty texts, and the placeholder
        // exists only in the list's display.
        QCOMPARE(store().qaEntries().first().question, QString());
        QCOMPARE(store().qaEntries().first().answer, QString());
        QCOMPARE(list().model()->index(0, 0).data().toString(), QStringLiteral("未填写问题"));
    }

    void editReplacesInPlace_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("cancel") << false;
    }

    void editReplacesInPlace()
    {
        QFETCH(bool, save);
        const QList<QAEntry> before = store().qaEntries();
        clickRowButton(1, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("编辑问答"));
        QCOMPARE(sheet->questionField()->text(), shippingQuestion);
        QCOMPARE(sheet->answerEditor()->toPlainText(), shippingAnswer);
        QCOMPARE(sheet->aliasesField()->text(), QStringLiteral("什么时候发货"));
        QVERIFY(sheet->enabledToggle()->isChecked());

        // With everything selected, the first typed character replaces the old answer. Without
        // this the new text would be inserted into it.
        sheet->answerEditor()->selectAll();
        typeInto(sheet->answerEditor(), QStringLiteral("改过的答案"));
        QTest::mouseClick(save ? sheet->saveButton() : sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());

        // The expectation is the old list with one field changed, so comparing whole lists also
        // shows that the order, the ids and the other fields stayed as they were. After a cancel
        // it is simply the old list.
        QList<QAEntry> expected = before;
        if (save)
            expected[1].answer = QStringLiteral("改过的答案");
        QCOMPARE(store().qaEntries(), expected);
        QCOMPARE(list().model()->index(1, 0).data(QAEntryListModel::AnswerRole).toString(), expected[1].answer);
    }

    void answerEditorKeepsWhatWasNotTyped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("position"); // of the cursor in the editor; -1: no edit
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("typed"); // keys, as pressKeys reads them
        QTest::addColumn<QString>("saved");

        // In the editor: 甲 nbsp 乙 U+2028 丙 U+2029 丁 CRLF 戊 CR 己 tab 庚 LF, one position each.
        const QString mixed = QStringLiteral("甲\u00a0乙\u2028丙\u2029丁\r\n戊\r己\t庚\n");
        QTest::newRow("untouched") << mixed << -1 << 0 << QString() << mixed;
        // An edit must leave all other breaks and the non-breaking space alone, wherever it falls.
        // The editor's own plain text would turn each break into "\n" and the non-breaking space
        // into an ordinary one.
        QTest::newRow("typed at the end") << mixed << 14 << 0 << QStringLiteral("辛") << mixed + QStringLiteral("辛");
        QTest::newRow("typed at the start") << mixed << 0 << 0 << QStringLiteral("零") << QStringLiteral("零") + mixed;
        QTest::newRow("typed between the breaks")
            << mixed << 8 << 0 << QStringLiteral("X") << QStringLiteral("甲\u00a0乙\u2028丙\u2029丁\r\nX戊\r己\t庚\n");
        QTest::newRow("Return after CRLF lines") << QStringLiteral("第一行\r\n第二行") << 7 << 0 << QStringLiteral("\n第三行")
                                                << QStringLiteral("第一行\r\n第二行\n第三行");
        // Position 2 is just after the first CRLF. One Backspace takes both of its bytes; if only
        // the LF went, a stray CR would be left in the answer.
        QTest::newRow("a CRLF deleted whole") << QStringLiteral("一\r\n二\r\n三") << 2 << 1 << QString()
                                              << QStringLiteral("一二\r\n三");
        QTest::newRow("a U+2029 deleted") << QStringLiteral("一\u2029二\u2028三") << 2 << 1 << QString()
                                          << QStringLiteral("一二\u2028三");
        QTest::newRow("tabs") << QStringLiteral("\t缩进\t文字") << 3 << 0 << QStringLiteral("的")
                              << QStringLiteral("\t缩进的\t文字");
        QTest::newRow("a typed non-breaking space") << QStringLiteral("甲乙") << 1 << 0 << QStringLiteral("\u00a0")
                                                    << QStringLiteral("甲\u00a0乙");
        // Old lone-CR line ends stay; a break that comes to stand next to one
        // goes before it rather than after, so no two breaks become one CRLF.
        QTest::newRow("Return right after a lone CR")
            << mixed << 10 << 0 << QStringLiteral("\n") << QStringLiteral("甲\u00a0乙\u2028丙\u2029丁\r\n戊\n\r己\t庚\n");
        // Position 3 is after 二. With 二 gone, the CR and the LF would touch and be read as one
        // CRLF, so one line would vanish when the answer is opened again. Written as "\n\r" they
        // remain two breaks.
        QTest::newRow("deleted between a CR and an LF") << QStringLiteral("一\r二\n三") << 3 << 1 << QString()
                                                        << QStringLiteral("一\n\r三");
        QTest::newRow("deleted between CRs and LFs") << QStringLiteral("一\r\r二\n\n三") << 4 << 1 << QString()
                                                     << QStringLiteral("一\n\n\r\r三");
        // Each break on screen stays the one it was: taking an edit back gives
        // back the bytes it changed, however the breaks were kept apart meanwhile.
        QTest::newRow("Return after a lone CR, undone")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n↶") << QStringLiteral("一\r二");
        QTest::newRow("Return after a lone CR, then Backspace")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n\b") << QStringLiteral("一\r二");
        QTest::newRow("Return after a lone CR, undone and redone")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n↶↷") << QStringLiteral("一\n\r二");
        // On screen the CR's break comes first and the typed one second, although they are saved
        // in the order "\n\r". Left and Backspace remove the first on screen, so the CR goes and
        // the typed "\n" stays. Going by the saved order would delete the wrong one.
        QTest::newRow("Return after a lone CR, then the CR's break deleted")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n←\b") << QStringLiteral("一\n二");
        QTest::newRow("deleted between a CR and an LF, undone") << QStringLiteral("一\r二\n三") << 3 << 1
                                                                << QStringLiteral("↶") << QStringLiteral("一\r二\n三");
        // A break deleted and brought back by Ctrl+Z is the one it was.
        QTest::newRow("Backspace over a CRLF, undone")
            << QStringLiteral("一\r\n二") << 2 << 1 << QStringLiteral("↶") << QStringLiteral("一\r\n二");
        QTest::newRow("Delete over a CRLF, undone")
            << QStringLiteral("一\r\n二") << 1 << 0 << QStringLiteral("⌦↶") << QStringLiteral("一\r\n二");
        QTest::newRow("Backspace over a lone CR, undone")
            << QStringLiteral("一\r二") << 2 << 1 << QStringLiteral("↶") << QStringLiteral("一\r二");
        QTest::newRow("Delete over a lone CR, undone")
            << QStringLiteral("一\r二") << 1 << 0 << QStringLiteral("⌦↶") << QStringLiteral("一\r二");
        QTest::newRow("Backspace over a CRLF, undone, redone and undone again")
            << QStringLiteral("一\r\n二") << 2 << 1 << QStringLiteral("↶↷↶") << QStringLiteral("一\r\n二");
        // The two letters form one undo step. The first "↶" takes them back, and the second brings
        // back the deleted break, which must return as a CRLF and not as a plain "\n".
        QTest::newRow("Backspace over a CRLF, typed, all undone")
            << QStringLiteral("一\r\n二") << 2 << 1 << QStringLiteral("xy↶↶") << QStringLiteral("一\r\n二");
        QTest::newRow("Backspace over a CRLF, typed, all undone, redone and undone again")
            << QStringLiteral("一\r\n二") << 2 << 1 << QStringLiteral("xy↶↶↷↷↶↶") << QStringLiteral("一\r\n二");
        QTest::newRow("Backspace over a lone CR, Return typed, both undone")
            << QStringLiteral("一\r二") << 2 << 1 << QStringLiteral("\n↶↶") << QStringLiteral("一\r二");
        QTest::newRow("Return after a lone CR, the CR's break deleted, undone")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n←\b↶") << QStringLiteral("一\n\r二");
        // After Return the cursor is at 3, and two Shift+Left select positions 1 and 2, which are
        // the CR and the typed break. Undoing the deletion has to restore both kinds and still
        // keep them from joining into a CRLF.
        QTest::newRow("a lone CR and a typed break after it, deleted together, undone")
            << QStringLiteral("一\r二") << 2 << 0 << QStringLiteral("\n⇠⇠⌦↶") << QStringLiteral("一\n\r二");
        // Ten steps from position 4 reach the end at 14, so the selection runs from 丙 through each
        // later kind of break.
        QTest::newRow("a selection over every kind of break, deleted, undone")
            << mixed << 4 << 0 << QString(10, u'⇢') + QStringLiteral("⌦↶") << mixed;
        QTest::newRow("every kind of break cut, undone")
            << mixed << 0 << 0 << QString(14, u'⇢') + QStringLiteral("✂↶") << mixed;
        QTest::newRow("every kind of break cut, undone, redone and undone again")
            << mixed << 0 << 0 << QString(14, u'⇢') + QStringLiteral("✂↶↷↶") << mixed;
        // Where only the beginning of the answer is shown.
        const QString longParagraph = QStringLiteral("\r\n") + QString(3 * VerbatimTextEdit::paragraphLimit, u'长');
        QTest::newRow("a CRLF starting a partly shown answer, deleted, undone")
            << longParagraph << 0 << 0 << QStringLiteral("⌦↶") << longParagraph;
        QString crlfLines;
        // Each line is ten characters in the string, eight of text and a CRLF, but nine positions
        // in the editor. That gives the position below: a limit of 1000 would be 100 lines, with
        // the last shown break ending at position 900. Backspace there removes the break next to
        // the hidden part.
        while (crlfLines.size() < VerbatimTextEdit::shownLimit)
            crlfLines += QStringLiteral("一二三四五六七八\r\n");
        crlfLines += QStringLiteral("尾");
        QTest::newRow("a CRLF ending the shown part, deleted, undone")
            << crlfLines << int(VerbatimTextEdit::shownLimit / 10 * 9) << 1 << QStringLiteral("↶") << crlfLines;
        QString crLines;
        // A lone CR is one character and one position, so here the string and the editor count
        // alike and the end of the shown part is the limit itself.
        while (crLines.size() < VerbatimTextEdit::shownLimit)
            crLines += QStringLiteral("一二三四五六七八九\r");
        crLines += QStringLiteral("尾");
        QTest::newRow("a lone CR ending the shown part, deleted, undone")
            << crLines << int(VerbatimTextEdit::shownLimit) << 1 << QStringLiteral("↶") << crLines;
    }

    void answerEditorKeepsWhatWasNotTyped()
    {
        QFETCH(QString, answer);
        QFETCH(int, position);
        QFETCH(int, backspaces);
        QFETCH(QString, typed);
        QFETCH(QString, saved);

        QAEditorSheet *sheet = editAnswer(answer);
        QVERIFY(sheet);
        QPlainTextEdit *editor = sheet->answerEditor();
        // A position of -1 leaves the editor without focus and without edits, so the row shows
        // that opening and saving alone change nothing.
        if (position >= 0) {
            editor->setFocus(Qt::OtherFocusReason);
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(position);
            editor->setTextCursor(cursor);
            // These come before the keys in `typed`, so a "↶" at the start of that text undoes the
            // last of these deletions.
            for (int i = 0; i < backspaces; ++i)
                QTest::keyClick(editor, Qt::Key_Backspace);
            pressKeys(editor, typed);
        }
        saveAndReopen(sheet, saved);
    }

    // A selection dragged with the mouse to another place in the answer
    // moves as Qt moves it, in one edit; the breaks it passes over stay, and
    // it keeps its own.
    void answerEditorKeepsWhatADragDidNotMove_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("from"); // the selection, made with Shift+Right
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("dropAt"); // where the mouse lets go, as the editor was before the drag
        QTest::addColumn<bool>("copied"); // Ctrl held as the mouse lets go: a copy
        QTest::addColumn<QString>("typed"); // keys pressed afterwards, as answerEditorKeepsWhatWasNotTyped reads them
        QTest::addColumn<QString>("saved");

        // In the editor: 甲 乙 CRLF 丙 CR 丁 戊, one position each.
        const QString breaks = QStringLiteral("甲乙\r\n丙\r丁戊");
        QTest::newRow("dragged forward over a CRLF and a lone CR")
            << breaks << 0 << 2 << 6 << false << QString() << QStringLiteral("\r\n丙\r丁甲乙戊");
        QTest::newRow("dragged back over a lone CR and a CRLF")
            << breaks << 5 << 6 << 1 << false << QString() << QStringLiteral("甲丁乙\r\n丙\r戊");
        QTest::newRow("dragged forward, undone and redone")
            << breaks << 0 << 2 << 6 << false << QStringLiteral("↶↷") << QStringLiteral("\r\n丙\r丁甲乙戊");
        // Left and "x" put another edit on top of the drag. The two undos take back the letter and
        // then the whole move, which must be a single step, and the redo repeats the move without
        // the letter.
        QTest::newRow("dragged forward, typed elsewhere, both undone, the drag redone")
            << breaks << 0 << 2 << 6 << false << QStringLiteral("←x↶↶↷") << QStringLiteral("\r\n丙\r丁甲乙戊");
        // The dragged text keeps its own bytes too, moved or copied; a break
        // of it that comes to stand next to another stays a break of its own.
        QTest::newRow("a selection holding a lone CR, dragged to the start")
            << QStringLiteral("AAA\r\nBBB\rCCC\nDDD") << 4 << 11 << 0 << false << QString()
            << QStringLiteral("BBB\rCCCAAA\r\n\nDDD");
        QTest::newRow("a selection holding a CRLF, dragged past a lone CR")
            << QStringLiteral("甲乙\r\n丙\r丁\r\n戊") << 1 << 4 << 6 << false << QString()
            << QStringLiteral("甲\r丁乙\r\n丙\r\n戊");
        QTest::newRow("a selection holding a lone CR, dragged back past a CRLF, undone and redone")
            << QStringLiteral("甲\r\n乙丙\r丁") << 3 << 6 << 1 << false << QStringLiteral("↶↷")
            << QStringLiteral("甲丙\r丁\r\n乙");
        QTest::newRow("a selection starting with a CRLF, dragged to the end")
            << QStringLiteral("甲\r\n乙丙") << 1 << 3 << 4 << false << QString() << QStringLiteral("甲丙\r\n乙");
        // 甲 and its CR land in front of the LF. Written in screen order they would be "\r\n" and
        // read back as one break, so they are saved as "\n\r".
        QTest::newRow("a selection ending in a lone CR, dropped before an LF")
            << QStringLiteral("甲\r乙\n丙") << 0 << 2 << 3 << false << QString() << QStringLiteral("乙甲\n\r丙");
        QTest::newRow("a non-breaking space and a line separator, dragged")
            << QStringLiteral("甲\u00a0乙\u2028丙丁") << 0 << 5 << 6 << false << QString()
            << QStringLiteral("丁甲\u00a0乙\u2028丙");
        // With Ctrl held at the drop the source stays, so the result holds the text twice, each
        // copy with its own CR.
        QTest::newRow("a selection holding a lone CR, copied, undone and redone")
            << QStringLiteral("甲\r乙丙") << 0 << 3 << 4 << true << QStringLiteral("↶↷")
            << QStringLiteral("甲\r乙丙甲\r乙");
    }

    void answerEditorKeepsWhatADragDidNotMove()
    {
        QFETCH(QString, answer);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, dropAt);
        QFETCH(bool, copied);
        QFETCH(QString, typed);
        QFETCH(QString, saved);

        QAEditorSheet *sheet = editAnswer(answer);
        QVERIFY(sheet);
        QPlainTextEdit *editor = sheet->answerEditor();
        editor->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(from);
        editor->setTextCursor(cursor);
        // Selects with the keyboard from `from` to `to`. A CRLF takes one key press like any other
        // position, which is why the difference of the two numbers is the number of keys.
        pressKeys(editor, QString(to - from, u'⇢'));
        QVERIFY(dragSelection(editor, dropAt, copied ? Qt::ControlModifier : Qt::NoModifier));
        pressKeys(editor, typed);
        saveAndReopen(sheet, saved);
    }

    // A drop from another program goes in as the text it carries, each break
    // "\n", whatever the answer has selected meanwhile.
    void answerEditorTakesADropFromElsewhereAsItsText()
    {
        QAEditorSheet *sheet = editAnswer(QStringLiteral("甲\r乙丙"));
        QVERIFY(sheet);
        QPlainTextEdit *editor = sheet->answerEditor();
        editor->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        // Selects 甲 and the CR. A drop from this editor itself would move such a selection; this
        // drop comes from elsewhere, so the selection must stay, even though a move is among the
        // actions offered below.
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);

        // No drag of this process is under way, so the drop has no source here.
        QMimeData data;
        data.setText(QStringLiteral("外\r\n来"));
        // The drop goes between 乙 and 丙. `cursor` is a separate copy, so moving it leaves the
        // editor's own selection as it is.
        cursor.setPosition(3);
        const QPoint at = editor->cursorRect(cursor).center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The enter, move and drop events are sent by hand in the order a real drag brings them,
        // since the editor takes its drop position from what it was told along the way.
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &move);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The CRLF in the dropped text arrives as "\n", while the answer's own CR, inside the
        // selection, is kept.
        saveAndReopen(sheet, QStringLiteral("甲\r乙外\n来丙"));
    }

    void longAnswersShowTheirBeginning_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("screenshot");
        // The CRLF and the closing non-breaking space lie in the part that is not shown. They
        // would be the first to change if the answer were rebuilt from what the editor displays.
        QTest::newRow("one long paragraph")
            << QString(VerbatimTextEdit::paragraphLimit * 3, QChar(u'长')) + QStringLiteral("\r\n结尾\u00a0") << QString();
        QString lines;
        while (lines.size() < 2 * 1024 * 1024)
            lines += QStringLiteral("一行日志\u00a0文本\r\n");
        QTest::newRow("two million characters in lines") << lines << QStringLiteral("qa-long-answer");
    }

    void longAnswersShowTheirBeginning()
    {
        QFETCH(QString, answer);
        QFETCH(QString, screenshot);
        const QString question = QStringLiteral("很长的答案");
        store().saveQA(QAEntry(question, answer));

        // The page's answer area: the beginning, then "…".
        typeInto(page().questionField(), question);
        QCOMPARE(store().qaAnswer(), answer);
        QTextDocument *shown = page().answerArea()->document();
        // The document counts one character for its own end, and the "…" is one more. The editor
        // further down shows no "…", so its bound is one lower.
        QVERIFY(shown->characterCount() <= VerbatimTextEdit::shownLimit + 2);
        QVERIFY(shown->toPlainText().endsWith(QChar(0x2026)));
        QVERIFY(page().copyAnswerButton()->isEnabled());
        if (!screenshot.isEmpty()) {
            // Scrolled to the bottom, so that the picture shows where the shown part ends.
            page().answerArea()->verticalScrollBar()->setValue(page().answerArea()->verticalScrollBar()->maximum());
            saveScreenshot(page().grab().toImage(), screenshot + QStringLiteral("-page.png"));
        }

        // The editor edits the beginning and keeps the rest as it was.
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        if (!screenshot.isEmpty()) {
            QTest::qWait(50);
            saveScreenshot(sheet->grab().toImage(), screenshot + QStringLiteral("-editor.png"));
        }
        QVERIFY(sheet->answerEditor()->document()->characterCount() <= VerbatimTextEdit::shownLimit + 1);
        bool noted = false;
        // The notice is looked for by its words among all labels of the sheet, and it has to be
        // visible, since a hidden label with the same text would tell the user nothing.
        for (QLabel *label : sheet->findChildren<QLabel *>())
            noted = noted || (label->isVisible() && label->text().contains(QStringLiteral("只显示和编辑它的开头")));
        QVERIFY(noted);
        sheet->answerEditor()->setFocus(Qt::OtherFocusReason);
        sheet->answerEditor()->moveCursor(QTextCursor::Start);
        typeText(sheet->answerEditor(), QStringLiteral("新"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        // The letter typed at the start is added to the complete answer, with the more than a
        // million characters the editor never showed included for the second row.
        QCOMPARE(store().qaEntries().first().answer, QStringLiteral("新") + answer);
    }

    void editingAnEntryWithAnEmptyQuestionShowsNew()
    {
        store().saveQA(QAEntry(QString(), QStringLiteral("无题")));
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("新建问答"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
    }

    void returnInAFieldPressesNoButton_data()
    {
        QTest::addColumn<QString>("field");
        // The rows are named after the placeholders, and the test finds its field by that same
        // text. A changed placeholder therefore fails at the lookup of the field.
        for (const char *name : {"问题", "别名（用 | 分隔）", "关键词（用 | 分隔）", "分类", "备注"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void returnInAFieldPressesNoButton()
    {
        QFETCH(QString, field);
        const QList<QAEntry> before = store().qaEntries();
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QLineEdit *edit = nullptr;
        for (QLineEdit *e : sheet->findChildren<QLineEdit *>())
            edit = e->placeholderText() == field ? e : edit;
        QVERIFY(edit);
        typeInto(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The keypad's Enter is a different key from Return, and a dialog may press its default
        // button for either.
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        // Gives a sheet that closes with a delay the time to do so, before the checks that it is
        // still open.
        QTest::qWait(50);
        // Neither cancelled nor saved: the sheet stays open with the edit.
        QVERIFY(page().showingEditor());
        QVERIFY(sheet->isVisible());
        QCOMPARE(edit->text().right(1), QStringLiteral("x"));
        QCOMPARE(store().qaEntries(), before);

        // From the keyboard, "保存" is Tab away and takes Return.
        sheet->saveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->saveButton(), Qt::Key_Return);
        QTRY_VERIFY(!page().showingEditor());
        QVERIFY(store().qaEntries() != before);
        // The edit went into the same entry: the list differs, but its first entry still has the
        // id it had before.
        QCOMPARE(store().qaEntries().first().id, before.first().id);
    }

    void disablingRemovesFromRecognition()
    {
        typeInto(page().questionField(), refundQuestion);
        QCOMPARE(store().qaAnswer(), refundAnswer);
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCheckBox *toggle = sheet->enabledToggle();
        // Clicks near the left edge, where the check box draws its indicator. The centre of a wide
        // check box can lie beyond the indicator and its text, where a click does nothing.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        // The sheet's own entry follows the toggle at once. The store's entry changes with the
        // save.
        QVERIFY(!sheet->entry().enabled);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        // Still listed, no longer recognised: the other entry with that question answers.
        QCOMPARE(store().qaEntries().size(), fixtureEntries().size());
        // Nothing was typed again. Saving must make the store run recognition anew for the
        // question still standing in the field, which now falls to the fourth fixture entry.
        QCOMPARE(answerText(), secondRefundAnswer);
    }

    void longTextsSurviveTheEditor()
    {
        // Longer than the 32,767 characters a line edit holds by default. If the sheet took the
        // question back from a field with that limit, saving without an edit would cut it short.
        const QString question = QString(40000, QChar(u'问'));
        store().saveQA(QAEntry(question, QStringLiteral("长")));
        const QAEntry before = store().qaEntries().first();
        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        QCOMPARE(store().qaEntries().first(), before);

        // A clipboard text too long to be a question: the field shows its
        // beginning, and recognition takes all of it.
        QVERIFY(offer(question.toUtf8()));
        QVERIFY(clickReadClipboard());
        QCOMPARE(store().qaQuestion(), question);
        QCOMPARE(page().questionField()->text(), question.left(QuestionAnswersPage::questionLimit));
        // The stored question is matched in full, but the line that names it stays within its
        // limit of lines and does not push the rest of the page down.
        QCOMPARE(page().matchLine()->shownLines().size(), QuestionAnswersPage::matchLineLimit);
    }

    void aClipboardTextOfMegabytes()
    {
        // A copied log; the question it holds comes after what the field shows.
        QString log;
        // Over two million characters, with the question behind all of them. A search of only what
        // the field shows would find nothing, so a match proves that the whole text was searched.
        while (log.size() < 2 * 1024 * 1024)
            log += QStringLiteral("2024-05-01 12:00:00 INFO 请求完成 status=200\n");
        log += QStringLiteral("客户问：") + refundQuestion;
        QVERIFY(offer(log.toUtf8()));
        QVERIFY(clickReadClipboard());

        // The field shows the beginning; recognition takes the whole text, aside.
        QCOMPARE(store().qaQuestion(), log);
        QCOMPARE(page().questionField()->text(), log.left(QuestionAnswersPage::questionLimit));
        // Looked at right after the read and before any further wait, so this is the state in
        // between: the text is in, its result is not, and there is no answer to copy yet.
        QCOMPARE(matchText(), QStringLiteral("正在识别…"));
        QVERIFY(!page().copyAnswerButton()->isEnabled());
        saveScreenshot(page().grab().toImage(), QStringLiteral("qa-page-recognising.png"));
        QTRY_COMPARE(matchText(), QStringLiteral("问题：") + refundQuestion);
        QCOMPARE(answerText(), refundAnswer);
        QVERIFY(page().copyAnswerButton()->isEnabled());
        saveScreenshot(page().grab().toImage(), QStringLiteral("qa-page-long-clipboard.png"));

        // An edit makes what the field shows, as edited, the question.
        QLineEdit *field = page().questionField();
        field->setFocus(Qt::OtherFocusReason);
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Backspace drops the last of the characters shown, so the question is now one shorter
        // than the limit. The tail with the refund question is no longer part of it, hence the
        // missing match below.
        QCOMPARE(store().qaQuestion(), log.left(QuestionAnswersPage::questionLimit - 1));
        QCOMPARE(matchText(), QStringLiteral("还没有匹配的问题"));
    }

    // The read of a large text takes a while: what the user types meanwhile,
    // or a newer click, wins over it.
    void aLateReadDoesNotOverwriteANewerQuestion()
    {
        QByteArray log;
        // Eight megabytes counted in bytes, since this text is already UTF-8. The size has to keep
        // the read going long enough for the typing and the second click to overtake it.
        while (log.size() < 8 * 1024 * 1024)
            log += "2024-05-01 12:00:00 INFO 请求完成 status=200\n";
        QVERIFY(offer(log));
        // A bare click and not clickReadClipboard(), which would wait for this very read to
        // finish.
        QTest::mouseClick(page().readClipboardButton(), Qt::LeftButton);
        typeInto(page().questionField(), QStringLiteral("打字"));
        // Time for the overtaken read to arrive, so that an overwrite would show in the
        // comparison. A shorter wait could pass just because the read was still on its way.
        QTest::qWait(2000);
        QCOMPARE(store().qaQuestion(), QStringLiteral("打字"));

        QTest::mouseClick(page().readClipboardButton(), Qt::LeftButton);
        QVERIFY(offer(shippingQuestion.toUtf8()));
        QVERIFY(clickReadClipboard());
        QTest::qWait(2000);
        QCOMPARE(store().qaQuestion(), shippingQuestion);
    }

    void anEntryOfMegabytesShowsItsBeginning()
    {
        const QString question = QString(1024 * 1024, QChar(u'问'));
        const QString answer = QString(1024 * 1024, QChar(u'答'));
        store().saveQA(QAEntry(question, answer, QStringLiteral("大条目")));
        // The row lays out a bounded beginning of each text, and says no more to a screen reader.
        const QModelIndex row = list().model()->index(0, 0);
        // A loose bound of five page heights. A million characters laid out in full would be far
        // taller.
        QVERIFY(list().visualRect(row).height() < page().height() * 5);
        QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), question.left(TextLines::shownLimit));
        QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(), answer.left(TextLines::shownLimit));
        list().setCurrentIndex(row);
        // The row buttons belong to the current row and carry its question as their description,
        // so selecting the row is enough to give them this bounded text.
        QCOMPARE(list().editButton()->accessibleDescription(), question.left(TextLines::shownLimit));
        // So does the match line.
        typeInto(page().questionField(), QStringLiteral("大条目"));
        QCOMPARE(store().qaAnswer(), answer);
        QCOMPARE(matchText(), QStringLiteral("问题：") + question.left(TextLines::shownLimit));
        QCOMPARE(page().matchLine()->shownLines().size(), QuestionAnswersPage::matchLineLimit);
    }

    void deleteRemovesTheRowAndMovesTheMatch()
    {
        typeInto(page().questionField(), refundQuestion);
        QCOMPARE(store().qaAnswer(), refundAnswer);
        clickRowButton(0, QAEntryRowDelegate::Button::remove);
        QCOMPARE(questions(store().qaEntries()), (QStringList{shippingQuestion, disabledQuestion, refundQuestion}));
        // The question in the field is untouched; only the entry that answered it is gone, so the
        // next entry with the same question takes over.
        QCOMPARE(answerText(), secondRefundAnswer);
        // The last row's button, too; then nothing matches any more.
        clickRowButton(2, QAEntryRowDelegate::Button::remove);
        QCOMPARE(questions(store().qaEntries()), (QStringList{shippingQuestion, disabledQuestion}));
        QCOMPARE(matchText(), QStringLiteral("还没有匹配的问题"));
        QVERIFY(!page().copyAnswerButton()->isEnabled());
        QCOMPARE(list().model()->rowCount(), 2);
    }

    void rowButtonsActOnceOnADoubleClick_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("删除") << true;
        QTest::newRow("编辑") << false;
    }

    void rowButtonsActOnceOnADoubleClick()
    {
        QFETCH(bool, remove);
        const QList<QAEntry> before = store().qaEntries();
        const auto button = remove ? QAEntryRowDelegate::Button::remove : QAEntryRowDelegate::Button::edit;
        // Through the window: press, release, then a second press that the
        // platform turns into a double click, and its release.
        QTest::mouseDClick(page().window()->windowHandle(), Qt::LeftButton, {}, rowButtonInWindow(0, button));
        QTest::qWait(50);
        if (remove) {
            // The row that moved up under the pointer stays.
            QCOMPARE(store().qaEntries(), before.mid(1));
            return;
        }
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(page().editingEntry()->id, before.first().id);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
        // Leaves time for a second sheet that the extra press might have opened, which would
        // appear once the first is closed.
        QTest::qWait(50);
        QVERIFY(!page().showingEditor());
        QCOMPARE(store().qaEntries(), before);
    }

    void keyboardReachesEveryControl()
    {
        typeInto(page().questionField(), refundQuestion); // so "复制答案" is enabled
        QStringList names;
        QWidget *start = page().questionField();
        start->setFocus(Qt::TabFocusReason);
        // Stops when the focus is back at the first field. The bound of twelve is above the ten
        // controls expected, so an extra control shows up in the comparison, and a Tab order that
        // does not come back around cannot loop forever.
        for (int i = 0; i < 12; ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            names << accessibleName(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        QCOMPARE(names, (QStringList{"搜索或识别问题", "读取剪贴板", "复制答案", "新建", "下载模板", "导入", "导出",
                                     "我的问答", "编辑", "删除"}));

        // The list's arrows move the row buttons; Space on them acts on that row.
        list().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&list(), Qt::Key_Down);
        QCOMPARE(list().currentIndex().row(), 1);
        QCOMPARE(list().removeButton()->accessibleDescription(), shippingQuestion);
        // The focus moves to the button without changing the current row, so Space still acts on
        // row 1.
        list().removeButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list().removeButton(), Qt::Key_Space);
        QCOMPARE(questions(store().qaEntries()), (QStringList{refundQuestion, disabledQuestion, refundQuestion}));
        // The focus stays on "删除", now on the row above.
        QCOMPARE(QApplication::focusWidget(), list().removeButton());
        QCOMPARE(list().currentIndex().row(), 0);
        QCOMPARE(list().removeButton()->accessibleDescription(), refundQuestion);
    }

    void rowButtonsStayInsideTheList()
    {
        // Makes the list longer than its viewport, so that it can be scrolled at all.
        for (int i = 0; i < 8; ++i)
            store().saveQA(QAEntry(QStringLiteral("问题 %1").arg(i), QStringLiteral("答案")));
        list().setCurrentIndex(list().model()->index(2, 0));
        // The current row half scrolled out at the top: its buttons are cut at the list's edge.
        const QRect remove = list().buttonRect(2, QAEntryRowDelegate::Button::remove);
        // The button's centre is y pixels below the top of the viewport. Scrolling down by that
        // same y puts the centre on the top edge and cuts off the upper half of the button.
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->value() + remove.center().y());
        QTest::qWait(20);
        TintedButton *button = list().removeButton();
        const QRect shown = button->visibleRegion().boundingRect();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.height() < button->height());
        // Both points are mapped into the page, so they can be compared: the visible part has to
        // begin exactly where the viewport does. Any higher and the button would be drawn over
        // what stands above the list.
        QCOMPARE(button->mapTo(&page(), shown.topLeft()).y(), list().mapTo(&page(), list().viewport()->pos()).y());
    }

    void rowButtonsOverTheAccessibilityBus()
    {
        // As a screen reader sees it: pick the second row, then its "删除".
        const QList<QAEntry> before = store().qaEntries();
        // The list's children on the bus are its rows, counted from zero, and toggling one makes
        // it the current row. The row buttons then act on it.
        QVERIFY(overTheBus(QStringLiteral("act(find(app, 'list', '我的问答').getChildAtIndex(1), 'Toggle')")));
        QTRY_COMPARE(list().currentIndex().row(), 1);
        // The Python lines start at the left margin since indentation has a meaning there. Each
        // caption is printed with its description on one line, and those lines are split and
        // compared below.
        const std::optional<QByteArray> described = overTheBus(QStringLiteral(R"PY(
for caption in ('编辑', '删除'):
    print(caption + '|' + find(app, 'push button', caption).description)
act(find(app, 'push button', '删除'), 'Press')
)PY"));
        QVERIFY(described);
        QCOMPARE(QString::fromUtf8(*described).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("编辑|") + shippingQuestion, QStringLiteral("删除|") + shippingQuestion}));
        QList<QAEntry> expected = before;
        expected.removeAt(1);
        // Waited for, because the press comes in from another process. Once it has been handled,
        // exactly the second entry is missing.
        QTRY_COMPARE(store().qaEntries(), expected);

        // "编辑" opens the row now chosen (the one above), and the sheet's "取消" closes it.
        QCOMPARE(list().currentIndex().row(), 0);
        QVERIFY(overTheBus(QStringLiteral("act(find(app, 'push button', '编辑'), 'Press')")));
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(page().editingEntry()->id, expected.first().id);
        QVERIFY(overTheBus(QStringLiteral("act(find(app, 'push button', '取消'), 'Press')")));
        QTRY_VERIFY(!page().showingEditor());
        QCOMPARE(store().qaEntries(), expected);
    }

    void accessibilityActionsDoWhatAClickDoes()
    {
        // "读取剪贴板"
        QVERIFY(offer(shippingQuestion.toUtf8()));
        QVERIFY(press(page().readClipboardButton()));
        // The clipboard's text arrives from another thread after the action has returned, so the
        // question is waited for.
        QTRY_COMPARE(store().qaQuestion(), shippingQuestion);
        // "复制答案"
        QVERIFY(press(page().copyAnswerButton()));
        QTRY_COMPARE(QString::fromUtf8(Xclip::read(QStringLiteral("UTF8_STRING"))), shippingAnswer);
        // "删除" on the current row (the first)
        QVERIFY(press(list().removeButton()));
        QTRY_COMPARE(store().qaEntries().size(), fixtureEntries().size() - 1);
        // "编辑", then the sheet's own buttons and toggle
        QVERIFY(press(list().editButton()));
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->questionField()->text(), shippingQuestion);
        QCOMPARE(accessibleName(sheet->answerEditor()), QStringLiteral("答案"));
        QCOMPARE(accessibleName(sheet->enabledToggle()), QStringLiteral("启用"));
        // A check box offers a toggle action under its own name, so press() does not serve here.
        // The name comparison above already showed that the interface exists.
        QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(sheet->enabledToggle());
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!sheet->entry().enabled);
        QVERIFY(press(sheet->saveButton()));
        QTRY_VERIFY(!page().showingEditor());
        QVERIFY(!store().qaEntries().first().enabled);
        // "新建", then "取消"
        QVERIFY(press(page().newButton()));
        sheet = waitForSheet();
        QVERIFY(sheet);
        QVERIFY(press(sheet->cancelButton()));
        QTRY_VERIFY(!page().showingEditor());
        // One entry was deleted and one edited, and the cancelled new one left nothing, so the
        // count is still one below the fixture's.
        QCOMPARE(store().qaEntries().size(), fixtureEntries().size() - 1);
        // The answer is read out by name and value.
        QCOMPARE(accessibleName(page().answerArea()), QStringLiteral("答案"));
    }

    void importAndExportThroughTheChooser()
    {
        // An import merges entries of equal questions: start from distinct ones.
        setEntries(fixtureEntries().mid(0, 3));
        // A spreadsheet's file: a byte-order mark, commas, doubled quotes and line breaks in quoted fields.
        m_chooser.openResult = QStringLiteral(MIRELO_TEST_DATA_DIR "/qa/spreadsheet.csv");
        QTest::mouseClick(page().importButton(), Qt::LeftButton);
        QTRY_VERIFY(!store().isTransferringQA());
        // Imported entries go behind those already there and keep the file's order, so everything
        // from index 3 on came from the file.
        QCOMPARE(questions(store().qaEntries()).mid(3),
                 (QStringList{"怎么申请退款？", "发货要多久？", "Where is my order?"}));
        QCOMPARE(list().model()->rowCount(), 6);
        const QString quoted = QStringLiteral("在订单页点击\"申请退款\"，选择原因后提交。");
        typeInto(page().questionField(), QStringLiteral("如何退款"));
        QCOMPARE(answerText(), quoted);
        QCOMPARE(store().qaEntries().at(4).answer, QStringLiteral("一般 48 小时内发货。\n偏远地区 3-5 天。"));
        QCOMPARE(store().qaEntries().at(4).note, QStringLiteral("备注, 含逗号"));

        const QString out = m_files.filePath(QStringLiteral("导出.csv"));
        m_chooser.saveResult = out;
        QTest::mouseClick(page().exportButton(), Qt::LeftButton);
        QTRY_VERIFY(!store().isTransferringQA());
        QCOMPARE(m_chooser.lastDefaultName, QStringLiteral("Mirelo问答.csv"));
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(exported.readAll());
        QVERIFY(text.startsWith(QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用\n")));
        // The answer has quotes inside, so the whole field is quoted and each inner quote is
        // written twice. Otherwise a reader would take the first inner quote for the end of the
        // field.
        QVERIFY(text.contains(QStringLiteral("\"在订单页点击\"\"申请退款\"\"，选择原因后提交。\"")));
        QVERIFY(text.contains(QStringLiteral("\"一般 48 小时内发货。\n偏远地区 3-5 天。\"")));

        // Read back into an empty list, the export gives the same entries.
        const QList<QAEntry> before = store().qaEntries();
        // With the entries still present, their equal questions would be merged, and the import
        // would show nothing about what the file holds.
        setEntries({});
        m_chooser.openResult = out;
        QTest::mouseClick(page().importButton(), Qt::LeftButton);
        QTRY_VERIFY(!store().isTransferringQA());
        QCOMPARE(store().qaEntries().size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            QAEntry back = store().qaEntries().at(i);
            // The CSV columns have no id, so imported entries come with ids of their own. Taking
            // over the old id lets one comparison cover all the other fields.
            back.id = before.at(i).id;
            QCOMPARE(back, before.at(i));
        }
    }

    void templateAndCancelledPanels()
    {
        const QString out = m_files.filePath(QStringLiteral("模板.csv"));
        m_chooser.saveResult = out;
        QTest::mouseClick(page().templateButton(), Qt::LeftButton);
        QTRY_VERIFY(!store().isTransferringQA());
        QCOMPARE(m_chooser.lastDefaultName, QStringLiteral("问答导入模板.csv"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The template is the header alone, with no line break after it, whereas the export's
        // header is followed by "\n" and the rows.
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("问题,答案,别名,关键词,分类,备注,是否启用"));

        // Cancelled panels change nothing and write nothing.
        m_chooser.openResult.reset();
        m_chooser.saveResult.reset();
        const QList<QAEntry> before = store().qaEntries();
        QTest::mouseClick(page().importButton(), Qt::LeftButton);
        QTest::mouseClick(page().exportButton(), Qt::LeftButton);
        // The single open call is the cancelled import. The two save calls are the template above
        // and the cancelled export. The panels were shown, then, and only their outcome was empty.
        QCOMPARE(m_chooser.openCalls, 1);
        QCOMPARE(m_chooser.saveCalls, 2);
        QCOMPARE(store().qaEntries(), before);
        QCOMPARE(list().model()->rowCount(), before.size());
    }

    void transferOutcomeIsShown_data()
    {
        QTest::addColumn<bool>("import");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("binary file imported") << true << "正在导入…"
            << "导入失败：不是 CSV 或 JSON 文本文件，未导入任何问答" << "qa-import-failed.png";
        QTest::newRow("export to a missing folder") << false << "正在导出…" << "导出失败：文件夹不存在"
                                                    << "qa-export-failed.png";
    }

    void transferOutcomeIsShown()
    {
        QFETCH(bool, import);
        QFETCH(QString, running);
        QFETCH(QString, message);
        QFETCH(QString, screenshot);
        QLabel *label = page().transferMessage();
        QVERIFY(!label->isVisible());

        const QString binary = m_files.filePath(QStringLiteral("照片.csv"));
        QFile file(binary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The data contains zero bytes, so its length is passed along. Without the 16 the array
        // would end at the first zero and the file would be shorter than meant.
        QVERIFY(file.write(QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)) == 16);
        file.close();
        m_chooser.openResult = binary;
        // The folder in this path is not created, so the export cannot write there. Both answers
        // are set up for both rows, and each row uses the one its button asks for.
        m_chooser.saveResult = m_files.filePath(QStringLiteral("不存在/导出.csv"));
        const QList<QAEntry> before = store().qaEntries();

        QTest::mouseClick(import ? page().importButton() : page().exportButton(), Qt::LeftButton);
        // Checked straight after the click, before any wait, so the line for the running transfer
        // is still there.
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), running);
        QTRY_VERIFY(!store().isTransferringQA());
        QCOMPARE(label->text(), message);
        QVERIFY(label->isVisible());
        QCOMPARE(store().qaEntries(), before);
        QCOMPARE(list().model()->rowCount(), before.size());
        QTest::qWait(50);
        const QImage image = page().grab().toImage();
        saveScreenshot(image, screenshot);
        // The text is drawn, one whole line high.
        int inked = 0;
        const QRect area = label->geometry();
        // Counts dark pixels in the label's area of the picture. A label can report itself visible
        // while its text is clipped or squeezed to nothing, and this would show it.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                inked += qGray(image.pixel(x, y)) < 190;
        QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
        QVERIFY(area.height() >= label->fontMetrics().height());

        // The next export that succeeds takes the message away.
        m_chooser.saveResult = m_files.filePath(QStringLiteral("导出.csv"));
        QTest::mouseClick(page().exportButton(), Qt::LeftButton);
        QTRY_VERIFY(!store().isTransferringQA());
        QVERIFY(!label->isVisible());
    }

    // A list file past the bounds, as an older version could write it: the
    // page says that only its beginning is shown and recognised, and that the
    // rest stays in the file; a deletion changes what is shown only.
    void aListPastTheBoundsIsSaidToBeShownInPart()
    {
        QLabel *notice = page().partialListNotice();
        QVERIFY(!notice->isVisible());
        // Two entries above the bound. The notice below has to split them into 5000 that are shown
        // and 2 that stay behind in the file.
        QList<QAEntry> entries;
        for (int i = 0; i < QAListFile::maxEntries + 2; ++i)
            entries.append(QAEntry(QStringLiteral("第%1个问题").arg(i), QStringLiteral("答案")));
        // Waits for the store's own writes, so that one still queued does not land on top of the
        // file written here by hand.
        m_store->flushFiles();
        const QString file = qaFile();
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(out.write(QAEntry::listToJsonBytes(entries)) > 0);
        out.close();
        // Launched again over that file.
        m_page.reset();
        m_store = std::make_unique<ClipboardStore>(*m_auth, *m_clipboard, m_workspace, m_settings, m_dataDir->path());
        m_store->setFileChooser(&m_chooser);
        QTRY_VERIFY_WITH_TIMEOUT(!m_store->qaEntries().isEmpty(), 10000);
        showPage();

        // The label from before belonged to the page that was destroyed, so it is looked up again
        // in the new one.
        notice = page().partialListNotice();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("问答列表过大：只显示和识别前 5000 条，导出也只含这些；"
                                                "其余 2 条原样保留在问答文件中。"));
        QCOMPARE(list().model()->rowCount(), QAListFile::maxEntries);
        // The notice resized the list, whose rows are laid out again a moment
        // later; until then none is drawn and a click finds no row.
        const auto rowsLaidOut = [this] {
            return list().indexAt(list().buttonRect(0, QAEntryRowDelegate::Button::remove).center()).isValid();
        };
        QTRY_VERIFY(rowsLaidOut());
        const QImage image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("qa-page-partial-list.png"));
        QVERIFY(darkPixels(image, notice->geometry()) > 100);
        QVERIFY(notice->geometry().bottom() < list().geometry().top());

        clickRowButton(0, QAEntryRowDelegate::Button::remove);
        QTRY_COMPARE(list().model()->rowCount(), QAListFile::maxEntries - 1);
        // The shown part shrinks to 4999 and the rest remains 2: an entry from beyond the bound
        // does not move up to fill the gap.
        QCOMPARE(notice->text(), QStringLiteral("问答列表过大：只显示和识别前 4999 条，导出也只含这些；"
                                                "其余 2 条原样保留在问答文件中。"));

        // A file that cannot be opened to copy the rest from: the page says
        // that the list was not saved, and still that the rest is in the file.
        m_store->flushFiles();
        QVERIFY(QFile::remove(file));
        // A folder with the file's name cannot be opened as a file, and with another folder inside
        // it is not empty, so it cannot simply be removed and replaced either.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        // Past the double-click interval: a second press on the same spot would be a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        clickRowButton(0, QAEntryRowDelegate::Button::remove);
        // The deletion holds in the list even though the save that follows it fails.
        QTRY_COMPARE(list().model()->rowCount(), QAListFile::maxEntries - 2);
        m_store->flushFiles();
        QTRY_COMPARE(page().transferMessage()->text(), QStringLiteral("问答列表未能保存：无法读取问答文件"));
        QVERIFY(page().transferMessage()->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("问答列表过大：只显示和识别前 4998 条，导出也只含这些；"
                                                "其余 2 条原样保留在问答文件中。"));
        QTRY_VERIFY(rowsLaidOut());
        saveScreenshot(page().grab().toImage(), QStringLiteral("qa-page-partial-list-not-saved.png"));
    }

    // A list file that cannot be read at the start: the page says so and no
    // sample stands in for the list; an entry added meanwhile is said not to
    // be saved. Shown again once the file reads, the page has the user's list
    // with that entry on top, and the file holds both.
    void aListFileThatCannotBeReadIsSaidSo()
    {
        m_store->flushFiles();
        const QString file = qaFile();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        // Launched again over that folder.
        m_page.reset();
        m_store = std::make_unique<ClipboardStore>(*m_auth, *m_clipboard, m_workspace, m_settings, m_dataDir->path());
        m_store->setFileChooser(&m_chooser);
        // The message is what to wait for here. The entries stay empty, so waiting for them as
        // init() does would run into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!m_store->qaTransferMessage().isEmpty(), 10000);
        showPage();

        QLabel *message = page().transferMessage();
        QTRY_COMPARE(message->text(), QStringLiteral("问答列表未能读取：问答文件的位置是一个文件夹"));
        QVERIFY(message->isVisible());
        QCOMPARE(list().model()->rowCount(), 0);
        QTest::qWait(50);
        QImage image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("qa-page-list-unreadable.png"));
        // The message is really drawn and not just set on the label.
        QVERIFY(darkPixels(image, message->geometry()) > 100);

        QVERIFY(addThroughEditor(QStringLiteral("这期间加的问题"), 1));
        QTRY_COMPARE(message->text(), QStringLiteral("问答列表未能保存：无法读取问答文件"));
        // The failed save left the folder as it was, so nothing the user has at that place is
        // deleted to make room for the file.
        QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
        QTest::qWait(50);
        saveScreenshot(page().grab().toImage(), QStringLiteral("qa-page-list-unreadable-not-saved.png"));

        QVERIFY(QDir(file).removeRecursively());
        const QList<QAEntry> inFile = fixtureEntries();
        // Puts a proper list where the folder was, as if the cause had been removed while the
        // program kept running.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(QAEntry::listToJsonBytes(inFile)) > 0);
        out.close();
        // Another page, then this one again.
        page().hide();
        page().show();
        // One entry added meanwhile and four from the file. Neither list replaces the other.
        QTRY_COMPARE(list().model()->rowCount(), 1 + inFile.size());
        QCOMPARE(list().model()->index(0, 0).data().toString(), QStringLiteral("这期间加的问题"));
        QTRY_VERIFY(!message->isVisible());
        m_store->flushFiles();
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Compares complete entries, ids included, between the file and the store. A file that did
        // not decode would give an empty optional and fail.
        QCOMPARE(QAEntry::listFromJsonBytes(stored.readAll()), std::optional(m_store->qaEntries()));
        QCOMPARE(m_store->qaEntries().mid(1), inFile);
        QTest::qWait(50);
        saveScreenshot(page().grab().toImage(), QStringLiteral("qa-page-list-read-again.png"));
    }

    void anEntryIsNeverLostWhileTheListLoads_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the list comes in") << "loaded";
        QTest::newRow("a quit") << "quit";
        QTest::newRow("a sign-out") << "sign-out";
    }

    // An entry saved in the editor while the list loads (a large file, a slow
    // disk; here the list's file thread is held) is in the file after a quit
    // or a sign-out that comes before the list is in, or the editor did not
    // take it and said why. The quit still gives up the load that does not
    // end. Once the list is in, the same sheet saves it on top of the list.
    void anEntryIsNeverLostWhileTheListLoads()
    {
        QFETCH(QString, then);
        m_store->flushFiles();
        const QString file = qaFile();
        const QStringList own = questions(store().qaEntries());
        QCOMPARE(questionsInFile(file), own);
        // Shared, because the held job runs on another thread and may still be using the semaphore
        // when this function has returned.
        auto gate = std::make_shared<QSemaphore>();
        // The job waits for the gate for up to 20 seconds. The limit lets the thread go on even
        // when a failed check leaves the test before the release.
        m_store->runOnFileThreadForTesting([gate] { gate->tryAcquire(1, 20000); }, true);
        QSignalSpy assigned(m_auth.get(), &AuthStore::currentUserChanged);
        m_auth->login(phone, QStringLiteral("pass-1234"));
        QVERIFY(assigned.wait(10000));
        QTRY_COMPARE(list().model()->rowCount(), 0); // the reload's load waits behind the held thread
        QVERIFY(m_store->isLoadingFiles());

        QTest::mouseClick(page().newButton(), Qt::LeftButton);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        const QString question = QStringLiteral("读取时填写的问题");
        typeInto(sheet->questionField(), question);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // Read straight after the click, while the list is still loading. Both outcomes are
        // allowed, an accepted save or a refused one, and the rest of the test holds the page to
        // whichever it chose.
        const bool taken = !page().showingEditor();
        if (!taken) {
            // It keeps what was typed and says why.
            QCOMPARE(sheet->entry().question, question);
            QVERIFY(!sheet->saveButton()->isEnabled());
            QLabel *notice = sheet->saveBlockedNotice();
            QVERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("问答列表还在读取中，读取完成后才能保存。"));
            if (then == QLatin1String("loaded")) {
                QTest::qWait(50);
                const QImage image = sheet->grab().toImage();
                saveScreenshot(image, QStringLiteral("qa-editor-sheet-list-loading.png"));
                QVERIFY(darkPixels(image, notice->geometry(), 190) > 200);
            }
        }

        if (then == QLatin1String("quit")) {
            // The page is destroyed first since it points at the store. The gate is still closed
            // here, so the store has to end without waiting for its load to finish.
            m_page.reset();
            m_store.reset(); // gives the held thread up
        } else if (then == QLatin1String("sign-out")) {
            m_auth->logout();
            m_page.reset(); // the window drops its pages with the account
            QTRY_VERIFY(!m_store->isLoadingFiles());
        }
        // Comes after the quit or sign-out, so that those two really happened while the list was
        // loading.
        gate->release();
        if (then == QLatin1String("loaded") && !taken) {
            // The list is in: the sheet saves.
            QTRY_VERIFY(sheet->saveButton()->isEnabled());
            QVERIFY(!sheet->saveBlockedNotice()->isVisible());
            // The refused entry has not slipped into the list by itself. It needs the second press
            // on the same sheet.
            QCOMPARE(questions(store().qaEntries()), own);
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
            QVERIFY(!page().showingEditor());
        }
        if (then == QLatin1String("loaded"))
            QTRY_COMPARE(questions(store().qaEntries()), QStringList{question} + own);
        // The store no longer exists after a quit, so there is nothing to flush in that case.
        if (m_store)
            m_store->flushFiles();
        else
            QTest::qWait(200); // the load that was given up ends, its result going nowhere
        const bool saved = taken || then == QLatin1String("loaded");
        // An accepted entry must be on top of the user's list in the file. A refused one must
        // leave the file with exactly the old list, neither emptied nor replaced by the sample.
        QCOMPARE(questionsInFile(file), saved ? QStringList{question} + own : own);
    }

    // "新建", the question typed, "保存"; true once the list has `rows` rows and the save is done.
    bool addThroughEditor(const QString &question, int rows)
    {
        QTest::mouseClick(page().newButton(), Qt::LeftButton);
        QAEditorSheet *sheet = waitForSheet();
        if (!sheet)
            return false;
        typeInto(sheet->questionField(), question);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // Waits for the sheet to close and for the row count together. A different number of rows,
        // higher or lower, is a failure.
        if (!QTest::qWaitFor([&] { return !page().showingEditor() && list().model()->rowCount() == rows; }, 5000))
            return false;
        // After this the file holds the new list as far as it could be written, so callers may
        // look at the file or load it again.
        m_store->flushFiles();
        return true;
    }

    // Signs in to the same account again, so its files are loaded anew.
    bool signInAgain()
    {
        // Signing in to the account that is already signed in still assigns the user anew, and
        // that assignment starts the reload. The spy is set up before the login so that the signal
        // is not missed.
        QSignalSpy assigned(m_auth.get(), &AuthStore::currentUserChanged);
        m_auth->login(phone, QStringLiteral("pass-1234"));
        if (!assigned.wait(10000))
            return false;
        QCoreApplication::processEvents(); // the reload the assignment queued
        m_store->flushFiles();
        // False also for a list that loads as empty, so this helper suits only accounts that have
        // entries or get the sample.
        return !m_store->qaEntries().isEmpty();
    }

    // A list file that does not decode is set aside and the sample stands
    // in for it, as for a new list; the line under the buttons names the
    // file until the next sign-in or launch, through a save, and under an
    // import's word.
    void aListFileSetAsideIsNamed()
    {
        m_store->flushFiles();
        const QString folder = m_dataDir->path() + QStringLiteral("/MireloNative/users/")
            + PlainJson::uuidText(m_auth->currentUser()->id);
        // One entry without an id: the whole file does not decode.
        QFile out(folder + QStringLiteral("/qa-entries.json"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(R"([{"question":"旧的问题","answer":"旧的答案","aliases":"","keywords":"",)"
                          R"("category":"","note":"","enabled":true}])")
                > 0);
        out.close();
        QVERIFY(signInAgain());
        // The name has a changing part at its end, so the file is found by pattern. Exactly one
        // must exist: none would mean the user's data was dropped, and two that it was set aside
        // twice.
        const QStringList aside =
            QDir(folder).entryList({QStringLiteral("qa-entries.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QString named =
            QStringLiteral("问答列表未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”");

        QLabel *message = page().transferMessage();
        QTRY_COMPARE(message->text(), named);
        QVERIFY(message->isVisible());
        QCOMPARE(accessibleName(message), named);
        QTRY_COMPARE(list().model()->rowCount(), 1);
        // This is the sample entry's question, not the one from the damaged file.
        QCOMPARE(list().model()->index(0, 0).data().toString(), QStringLiteral("怎么申请退款？"));
        QTRY_VERIFY(showsWholeText(message, &page())); // once laid out
        QTest::qWait(50);
        QImage image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("qa-page-list-set-aside.png"));
        QVERIFY(darkPixels(image, message->geometry(), 190) > 200);

        QVERIFY(addThroughEditor(QStringLiteral("之后加的问题"), 2));
        // The line names the only copy of the old list, so an ordinary save must not clear it.
        QCOMPARE(message->text(), named);

        // An import that fails says so first, the file's name under it.
        const QString notAList = m_files.filePath(QStringLiteral("不是列表.json"));
        // Valid JSON that is an object and not a list, so the import gets past the parsing and
        // fails on the content.
        QFile json(notAList);
        QVERIFY(json.open(QIODevice::WriteOnly) && json.write("{\"a\":1}") > 0);
        json.close();
        m_chooser.openResult = notAList;
        QTest::mouseClick(page().importButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_store->isTransferringQA());
        const QString both = QStringLiteral("导入失败：JSON 文件不是问答列表，未导入任何问答\n") + named;
        QTRY_COMPARE(message->text(), both);
        QCOMPARE(accessibleName(message), both);
        QTRY_VERIFY(showsWholeText(message, &page()));
        QTest::qWait(50);
        image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("qa-page-list-set-aside-import-failed.png"));
        // Two messages stand here now, so more dark pixels are asked for than for the one alone.
        QVERIFY(darkPixels(image, message->geometry(), 190) > 300);

        // The next sign-in reads the list the saves wrote: the line goes.
        QVERIFY(signInAgain());
        // The sample and the entry added after it. The save put a readable list back in place, so
        // there is nothing left to report.
        QCOMPARE(list().model()->rowCount(), 2);
        QTRY_VERIFY(!message->isVisible());
        QCOMPARE(m_store->qaTransferMessage(), QString());
    }

    void screenshots()
    {
        store().saveQA(QAEntry(QStringLiteral("会员可以退款吗？"),
                               QStringLiteral("会员在开通 7 天内可以申请全额退款，超过 7 天按剩余天数折算。"
                                              "退款会在 3 个工作日内原路返回。")));
        typeInto(page().questionField(), refundQuestion);
        QTest::qWait(50);
        const QImage image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("qa-page.png"));
        // The result panel on soft mint, the list's cards in white, the button in mint.
        const QRect panel = page().answerArea()->parentWidget()->geometry();
        // A pixel four in from the left edge at half height shows the panel's background. Widget
        // coordinates are used directly as image coordinates here, which is right only for a
        // picture at one pixel per point.
        QCOMPARE(QColor(image.pixel(panel.left() + 4, panel.center().y())).rgb(), Theme::mintSoft().rgb());
        // The button's geometry is relative to the panel and the picture is of the whole page, so
        // the panel's corner is added.
        const QRect button = page().copyAnswerButton()->geometry().translated(panel.topLeft());
        QCOMPARE(QColor(image.pixel(button.left() + 6, button.center().y())).rgb(), Theme::mint().rgb());
        const QPoint card =
            list().viewport()->mapTo(&page(), list().visualRect(list().model()->index(0, 0)).topLeft());
        // Taken a little inside the card's left edge, so the colour read is that of the card and
        // not of the gap around it.
        QCOMPARE(QColor(image.pixel(card + QPoint(6, 20))).rgb(), QColor(Qt::white).rgb());
        QVERIFY(darkPixels(image, page().matchLine()->geometry().translated(panel.topLeft())) > 30);

        clickRowButton(0, QAEntryRowDelegate::Button::edit);
        QAEditorSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::qWait(50);
        const QImage sheetImage = sheet->grab().toImage();
        saveScreenshot(sheetImage, QStringLiteral("qa-editor-sheet.png"));
        QCOMPARE(sheetImage.width(), QAEditorSheet::sheetWidth);
        const QRect save = sheet->saveButton()->geometry();
        QCOMPARE(QColor(sheetImage.pixel(save.left() + 6, save.center().y())).rgb(), Theme::mint().rgb());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page().showingEditor());
    }
};

// A display of its own for the clipboard, and an accessibility bus for what a screen reader sees.
struct QuestionAnswersPageSetup
{
    // Declared before the bus, so it is destroyed after it: the bus goes down while the display is
    // still there.
    PrivateXServer display;
    AccessibilityBus bus;
    QByteArray start()
    {
        const QByteArray error = display.start("1280x800x24");
        // An empty result means success, and otherwise it is the error's text. The bus is started
        // only on a working display, so the first thing that failed is what gets reported.
        return error.isEmpty() ? bus.start() : error;
    }
};

MIRELO_TEST_MAIN_AFTER(TestQuestionAnswersPage, QApplication, QuestionAnswersPageSetup)

#include "tst_questionanswerspage.moc"
