/*
 * Checks that key presses in the application go to the calculator while it is shown, and to the
 * focused widget or a shortcut otherwise. A window with a key recorder, two text fields and a
 * shortcut is built before each test and torn down after it. Presses enter at the window, and a
 * test then compares two ends: the keys handed to the calculator and those that reached the
 * widgets. The mapping from key event to key text and the test for text input are also called
 * directly, without a press.
 */
#include "CalculatorKeyMonitor.h"
#include "KeyRecorder.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Answers the input-method queries with what it is told.
class InputMethodAnswers : public QObject
{
public:
    bool enabled = true;
    // An invalid value leaves the query without a read-only answer, which is a different case from
    // answering false.
    QVariant readOnly; // invalid: no answer

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::InputMethodQuery)
            return QObject::event(event);
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (query->queries().testFlag(Qt::ImEnabled))
            query->setValue(Qt::ImEnabled, enabled);
        // The answer is set only if it was asked for and is valid, so the asker can tell "no
        // answer" from "not read-only".
        if (query->queries().testFlag(Qt::ImReadOnly) && readOnly.isValid())
            query->setValue(Qt::ImReadOnly, readOnly);
        query->accept();
        return true;
    }
};

} // namespace

class TestCalculatorKeyMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keyText_data();
    void keyText();
    void deliversKeysAndConsumesThem();
    void leavesTextFieldsAlone();
    void readOnlyTextFieldsTakeNoText_data();
    void readOnlyTextFieldsTakeNoText();
    void readOnlyAnswerWins();
    void passesKeysWhenNotShown();
    void passesUnmappedKeys();
    void takesKeysBeforeShortcuts();
    void stopsWhenDestroyed();

private:
    // The press goes to the native window and not to a widget, so Qt itself finds the focused
    // widget and tries the shortcuts, as for a real key.
    void click(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window->windowHandle(), Qt::Key(key), modifiers);
    }
    // Focus arrives only once the window is active, so this waits for it; a key sent too early
    // could reach another widget.
    void focus(QWidget *widget)
    {
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }

    QWidget *m_window = nullptr;
    KeyRecorder *m_recorder = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    QAction *m_shortcut = nullptr;
    CalculatorKeyMonitor *m_monitor = nullptr;
    bool m_shown = true;
    QStringList m_delivered;
    int m_shortcutFired = 0;
};

// Runs before each test and each data row, so the counters and the delivered keys start from
// nothing.
void TestCalculatorKeyMonitor::init()
{
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_recorder = new KeyRecorder;
    m_lineEdit = new QLineEdit;
    m_textEdit = new QPlainTextEdit;
    layout->addWidget(m_recorder);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_textEdit);
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    // Ctrl+1 competes with the digit key 1. The action works across the application, whichever
    // widget has the focus.
    m_shortcut = new QAction(m_window);
    m_shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_shortcut->setShortcutContext(Qt::ApplicationShortcut);
    m_window->addAction(m_shortcut);
    m_shortcutFired = 0;
    connect(m_shortcut, &QAction::triggered, this, [this] { ++m_shortcutFired; });

    m_shown = true;
    m_delivered.clear();
    // The monitor asks for the shown state through a function, so a test can flip m_shown without
    // building a new monitor.
    m_monitor = new CalculatorKeyMonitor([this] { return m_shown; },
                                         [this](const QString &key) { m_delivered.append(key); }, this);

    m_window->show();
    m_window->activateWindow();
    // The window must be active before focus() can succeed.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    focus(m_recorder);
}

// The window owns the widgets and the action, so deleting it frees them too. The monitor may
// already be gone and its pointer null, in which case the delete does nothing.
void TestCalculatorKeyMonitor::cleanup()
{
    delete m_monitor;
    m_monitor = nullptr;
    delete m_window;
    m_window = nullptr;
}

void TestCalculatorKeyMonitor::keyText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "" for no calculator key

    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << "=";
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << keypad << "\r" << "=";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "\b" << "⌫";
    // Forward delete is no backspace: it has no calculator key and is left to the widget.
    QTest::newRow("forward delete") << int(Qt::Key_Delete) << none << "\x7f" << "";
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << keypad << "+" << "+";
    QTest::newRow("keypad slash") << int(Qt::Key_Slash) << keypad << "/" << "÷";
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << "-" << "−";
    // The same character gives two keys: the keypad star is percent, while the star in the next
    // row, without the keypad modifier, is times.
    QTest::newRow("keypad star is percent") << int(Qt::Key_Asterisk) << keypad << "*" << "%";
    QTest::newRow("star is times") << int(Qt::Key_Asterisk) << int(Qt::ShiftModifier) << "*" << "×";
    QTest::newRow("slash") << int(Qt::Key_Slash) << none << "/" << "÷";
    QTest::newRow("plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "+" << "+";
    // The ASCII hyphen is turned into the calculator's own minus sign, a different character; the
    // engine ignores the hyphen itself.
    QTest::newRow("hyphen is minus") << int(Qt::Key_Minus) << none << "-" << "−";
    QTest::newRow("equals") << int(Qt::Key_Equal) << none << "=" << "=";
    QTest::newRow("point") << int(Qt::Key_Period) << none << "." << ".";
    QTest::newRow("keypad point") << int(Qt::Key_Period) << keypad << "." << ".";
    QTest::newRow("digit") << int(Qt::Key_7) << none << "7" << "7";
    QTest::newRow("keypad digit") << int(Qt::Key_7) << keypad << "7" << "7";
    // With Ctrl held the event has no text, so the digit must come from the key code.
    QTest::newRow("digit with Ctrl") << int(Qt::Key_1) << int(Qt::ControlModifier) << "" << "1";
    QTest::newRow("Arabic-Indic digit") << 0x0663 << none << "٣" << "٣";
    QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << "";
    QTest::newRow("percent sign has no key") << int(Qt::Key_Percent) << int(Qt::ShiftModifier) << "%" << "";
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << "\x1b" << "";
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << "";
}

void TestCalculatorKeyMonitor::keyText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    // A key without a mapping gives no value, which is turned into an empty string to match the
    // empty expected column.
    QCOMPARE(CalculatorKeyMonitor::keyText(event).value_or(QString()), expected);
}

void TestCalculatorKeyMonitor::deliversKeysAndConsumesThem()
{
    click(Qt::Key_5);
    click(Qt::Key_Plus, Qt::KeypadModifier);
    click(Qt::Key_Asterisk, Qt::KeypadModifier);
    click(Qt::Key_Minus);
    click(Qt::Key_Return);
    click(Qt::Key_Backspace);
    // The order counts as well as the keys. The empty recorder below shows that they were consumed
    // and not just copied.
    QCOMPARE(m_delivered, (QStringList{"5", "+", "%", "−", "=", "⌫"}));
    QVERIFY(m_recorder->keys.isEmpty());
}

void TestCalculatorKeyMonitor::leavesTextFieldsAlone()
{
    focus(m_lineEdit);
    for (const int key : {Qt::Key_1, Qt::Key_3, Qt::Key_8, Qt::Key_Minus, Qt::Key_0})
        click(key);
    click(Qt::Key_Backspace);
    // The 0 was removed by the backspace, and the hyphen stayed a hyphen: the field got the plain
    // keys, not the calculator's texts.
    QCOMPARE(m_lineEdit->text(), QStringLiteral("138-"));

    focus(m_textEdit);
    click(Qt::Key_4);
    click(Qt::Key_Return);
    click(Qt::Key_2);
    QCOMPARE(m_textEdit->toPlainText(), QStringLiteral("4\n2"));
    QVERIFY(m_delivered.isEmpty());
}

void TestCalculatorKeyMonitor::readOnlyTextFieldsTakeNoText_data()
{
    QTest::addColumn<bool>("lineEdit");
    QTest::newRow("read-only line edit") << true;
    QTest::newRow("read-only text area") << false;
}

// A read-only field still says it takes input-method text; its read-only
// answer decides, so the calculator gets the keys.
void TestCalculatorKeyMonitor::readOnlyTextFieldsTakeNoText()
{
    QFETCH(bool, lineEdit);
    QWidget *field = lineEdit ? static_cast<QWidget *>(m_lineEdit) : m_textEdit;
    m_lineEdit->setText(QStringLiteral("12"));
    m_lineEdit->setReadOnly(true);
    m_textEdit->setPlainText(QStringLiteral("12"));
    m_textEdit->setReadOnly(true);
    // The text is set and the field made read-only before it gets the focus, so the field is
    // already read-only when the keys arrive.
    focus(field);
    QVERIFY(!CalculatorKeyMonitor::takesTextInput(field));

    click(Qt::Key_5);
    click(Qt::Key_Return);
    QCOMPARE(m_delivered, (QStringList{"5", "="}));
    QCOMPARE(m_lineEdit->text(), QStringLiteral("12"));
    QCOMPARE(m_textEdit->toPlainText(), QStringLiteral("12"));

    // Editable again: the field has the keys.
    m_lineEdit->setReadOnly(false);
    m_textEdit->setReadOnly(false);
    QVERIFY(CalculatorKeyMonitor::takesTextInput(field));
}

// Text input needs both answers: enabled, and read-only not true. A missing read-only answer
// counts as editable, and no object at all takes no text.
void TestCalculatorKeyMonitor::readOnlyAnswerWins()
{
    InputMethodAnswers answers;
    QVERIFY(CalculatorKeyMonitor::takesTextInput(&answers)); // enabled, no read-only answer
    answers.readOnly = false;
    QVERIFY(CalculatorKeyMonitor::takesTextInput(&answers));
    answers.readOnly = true;
    QVERIFY(!CalculatorKeyMonitor::takesTextInput(&answers));
    answers.enabled = false;
    answers.readOnly = false;
    // Not being read-only is not enough while input is disabled.
    QVERIFY(!CalculatorKeyMonitor::takesTextInput(&answers));
    QVERIFY(!CalculatorKeyMonitor::takesTextInput(nullptr));
}

// While hidden, even mapped keys reach the focused widget. The 6 afterwards shows that the same
// monitor takes keys again once the state flips.
void TestCalculatorKeyMonitor::passesKeysWhenNotShown()
{
    m_shown = false;
    click(Qt::Key_5);
    click(Qt::Key_Return);
    QCOMPARE(m_recorder->keys, (QList<int>{Qt::Key_5, Qt::Key_Return}));
    QVERIFY(m_delivered.isEmpty());

    m_shown = true;
    click(Qt::Key_6);
    QCOMPARE(m_delivered, QStringList{"6"});
}

// The calculator is shown here, so it is the missing mapping alone that lets these keys through.
void TestCalculatorKeyMonitor::passesUnmappedKeys()
{
    click(Qt::Key_A);
    click(Qt::Key_Escape);
    QCOMPARE(m_recorder->keys, (QList<int>{Qt::Key_A, Qt::Key_Escape}));
    QVERIFY(m_delivered.isEmpty());
}

// Ctrl+1 is both a digit key and the shortcut. While shown, the calculator gets it and the action
// stays silent; once hidden, the action fires and the delivered list does not grow.
void TestCalculatorKeyMonitor::takesKeysBeforeShortcuts()
{
    click(Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_delivered, QStringList{"1"});
    QCOMPARE(m_shortcutFired, 0);

    m_shown = false;
    click(Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(m_shortcutFired, 1);
    QCOMPARE(m_delivered, QStringList{"1"});
}

// m_shown is still true, so only the monitor's removal can explain why the 5 reaches the recorder.
void TestCalculatorKeyMonitor::stopsWhenDestroyed()
{
    delete m_monitor;
    m_monitor = nullptr;
    click(Qt::Key_5);
    QCOMPARE(m_recorder->keys, QList<int>{Qt::Key_5});
    QVERIFY(m_delivered.isEmpty());
}

// The tests use widgets and focus, so they need a full QApplication.
QTEST_MAIN(TestCalculatorKeyMonitor)
#include "tst_calculatorkeymonitor.moc"
