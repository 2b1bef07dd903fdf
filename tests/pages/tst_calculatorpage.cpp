// The calculator page over the real store: keypad clicks and typed keys
// (through the store's key monitor) give the same display, expression and
// history; typing on the Q&A page never reaches the calculator.
#include "Screenshot.h"
#include "ShellFixture.h"

#include "CalculatorKey.h"
#include "CalculatorPage.h"
#include "CalculatorPageGate.h"
#include "ElidedLabel.h"
#include "PagePanel.h"
#include "QuestionAnswersPage.h"
#include "RootView.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <memory>
#include <optional>

namespace {
// A key press as QTest::keyClick takes it. The modifiers default to none, so an entry names them
// just where they change what the key means.
struct TypedKey
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The keyboard key that gives a keypad key's text; "AC" and "±" have none.
std::optional<TypedKey> typedKeyFor(const QString &key)
{
    // Qt's digit keys are consecutive, so the digit's value is the offset: "7" gives Key_0 + 7,
    // which is Key_7. The size is tested first, so at(0) is not reached on an empty string.
    if (key.size() == 1 && key.at(0).isDigit())
        return TypedKey{Qt::Key(Qt::Key_0 + key.at(0).digitValue())};
    if (key == u"+")
        return TypedKey{Qt::Key_Plus};
    // The label is the minus sign U+2212, not the ASCII hyphen; a comparison with a hyphen would
    // leave this key without a keyboard match.
    if (key == u"−")
        return TypedKey{Qt::Key_Minus};
    if (key == u"×")
        return TypedKey{Qt::Key_Asterisk};
    if (key == u"÷")
        return TypedKey{Qt::Key_Slash};
    if (key == u"=")
        return TypedKey{Qt::Key_Return};
    if (key == u".")
        return TypedKey{Qt::Key_Period};
    if (key == u"⌫")
        return TypedKey{Qt::Key_Backspace};
    if (key == u"%")
        return TypedKey{Qt::Key_Asterisk, Qt::KeypadModifier}; // the keypad's "*" is the percent key
    // An empty result makes sequences() skip the typed pass for that row, and makes enter() fail
    // the test.
    return std::nullopt;
}

// Sum of the three channel differences, alpha ignored: (10, 20, 30) and (12, 17, 30) are 2 + 3 + 0
// = 5 apart.
int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// Small patches inside the four rounded corners of a key's face, clear of its text.
QList<QPoint> facePoints(const QRect &key)
{
    QList<QPoint> points;
    for (const QPoint &corner : {key.topLeft(), key.topRight(), key.bottomLeft(), key.bottomRight()}) {
        // Each patch grows inwards from its corner. QRect's right() and bottom() are the last
        // pixels inside, so the same offsets of 5 to 10 fit both sides; four patches of 36 give
        // 144 points.
        const int dx = corner.x() == key.left() ? 1 : -1, dy = corner.y() == key.top() ? 1 : -1;
        for (int i = 5; i < 11; ++i)
            for (int j = 5; j < 11; ++j)
                points.append(corner + QPoint(dx * i, dy * j));
    }
    return points;
}

QString accessibleName(QObject *object)
{
    // Asks the accessibility interface rather than the widget, so a test sees the name a screen
    // reader gets. No interface gives an empty string, which fails the comparison instead of
    // crashing.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}
} // namespace

// Each test gets a signed-in fixture and a shown page from init(). Clicks reach the store through
// the page, typed keys through the store's monitor and the gate, and the tests then compare the
// store's values with what the page shows. Tests of the whole window drop m_page and build a
// RootView on the same fixture.
class TestCalculatorPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    // Declared after the fixture and so destroyed before it: the page is built from the fixture's
    // environment. cleanup() keeps the same order.
    std::unique_ptr<CalculatorPage> m_page;

    ClipboardStore &store() { return *m_fixture->store; }
    CalculatorPage &page() { return *m_page; }

    // Feeds keypad labels one by one. A failed check here returns from enter() alone: the test is
    // marked as failed, but its caller runs on.
    void enter(const QStringList &keys, bool typed)
    {
        for (const QString &key : keys) {
            if (typed) {
                const std::optional<TypedKey> k = typedKeyFor(key);
                QVERIFY2(k, qPrintable(key));
                // The event goes to the page itself, so no key needs the focus for typing to work.
                QTest::keyClick(&page(), k->key, k->modifiers);
            } else {
                QVERIFY2(page().key(key), qPrintable(key));
                QTest::mouseClick(page().key(key), Qt::LeftButton);
            }
        }
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>(true);
        QTRY_VERIFY(m_fixture->authStore->isLoggedIn());
        m_page = std::make_unique<CalculatorPage>(m_fixture->env());
        // The keyboard reaches the calculator while its page is what the user sees.
        store().setCalculatorGate([this] { return m_page && m_page->isActiveWindow(); });
        // The section matters as well as the gate: with another section selected, typed keys leave
        // the calculator alone, as keysPassThroughOutsideTheCalculator() shows.
        store().setSelectedSection(SidebarSection::calculator);
        m_page->resize(360, 700);
        m_page->show();
        m_page->activateWindow();
        // The gate asks for the active window, so a key typed before activation could be turned
        // away.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }

    void cleanup()
    {
        // The gate's lambda reads m_page through this object, so it is taken out before the page
        // and the store go.
        store().setCalculatorGate({});
        m_page.reset();
        m_fixture.reset();
    }

    void keypadTable()
    {
        QCOMPARE(page().keys().size(), 20);
        const QList<QStringList> rows = CalculatorPage::keypad();
        QCOMPARE(rows.size(), 5);
        // Written as code points, so a lookalike, such as a hyphen for the minus sign, fails.
        QCOMPARE(rows.at(0), (QStringList{"AC", "\u232B", "%", "\u00F7"}));
        QCOMPARE(rows.at(2).at(3), QStringLiteral("\u2212"));
        QCOMPARE(rows.at(1).at(3), QStringLiteral("\u00D7"));
        QCOMPARE(rows.at(4).at(0), QStringLiteral("\u00B1"));

        // Five rows of four equal keys, 48 high, at any width.
        for (int width : {240, 360, 640}) {
            page().resize(width, 700);
            // Lets the layout run for the new width before geometry is read.
            QTest::qWait(20);
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 4; ++c) {
                    const QRect g = page().key(rows[r][c])->geometry();
                    const QRect first = page().key(rows[0][0])->geometry();
                    QCOMPARE(g.height(), CalculatorKey::height);
                    QVERIFY(qAbs(g.width() - first.width()) <= 1);
                    // Rows are one key height and a gap of 7 apart: with keys 48 high, row 2
                    // starts 2 * 55 = 110 below row 0.
                    QCOMPARE(g.top(), first.top() + r * (CalculatorKey::height + 7));
                    // right() is the last pixel inside the neighbour, so + 1 steps just past it
                    // and + 7 crosses the gap.
                    if (c > 0)
                        QCOMPARE(g.left(), page().key(rows[r][c - 1])->geometry().right() + 1 + 7);
                }
            }
        }
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("history");

        QTest::newRow("addition") << QStringList{"1", "+", "2", "="} << "3" << "1 + 2 =" << QStringList{"1 + 2 = 3"};
        // The "×" drops the 3 and takes the place of "+", keeping 2 as the left operand: 2 × 4 =
        // 8, not (2 + 3) × 4 = 20.
        QTest::newRow("an operator replaces the pending one, no chaining")
            << QStringList{"2", "+", "3", "×", "4", "="} << "8" << "2 × 4 =" << QStringList{"2 × 4 = 8"};
        QTest::newRow("division formats ten digits")
            << QStringList{"1", "÷", "3", "="} << "0.3333333333" << "1 ÷ 3 =" << QStringList{"1 ÷ 3 = 0.3333333333"};
        // The operator is U+2212, but the negative result carries an ASCII hyphen.
        QTest::newRow("the minus sign, into negatives")
            << QStringList{"9", "−", "1", "2", "="} << "-3" << "9 − 12 =" << QStringList{"9 − 12 = -3"};
        // With no second number typed, "=" takes the 5 on the display as the right operand: 5 + 5
        // = 10.
        QTest::newRow("equals repeats the operand") << QStringList{"5", "+", "="} << "10" << "5 + 5 =" << QStringList{"5 + 5 = 10"};
        QTest::newRow("division by zero") << QStringList{"8", "÷", "0", "="} << "0" << "8 ÷ 0 =" << QStringList{"8 ÷ 0 = 0"};
        QTest::newRow("decimal point and pending operand")
            << QStringList{"2", "+", "0", ".", "5"} << "0.5" << "2 + 0.5" << QStringList{};
        QTest::newRow("backspace") << QStringList{"1", "2", "⌫", "3"} << "13" << "" << QStringList{};
        QTest::newRow("percent") << QStringList{"2", "0", "%"} << "0.2" << "" << QStringList{};
        QTest::newRow("two equal calculations, two lines")
            << QStringList{"1", "+", "1", "=", "1", "+", "1", "="} << "2" << "1 + 1 ="
            << QStringList{"1 + 1 = 2", "1 + 1 = 2"};
        QTest::newRow("sign change (keypad only)") << QStringList{"4", "±"} << "-4" << "" << QStringList{};
        QTest::newRow("all clear (keypad only)") << QStringList{"7", "+", "AC"} << "0" << "" << QStringList{};
    }

    void sequences()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        QFETCH(QString, expression);
        QFETCH(QStringList, history);

        // One key without a keyboard match, such as "AC" or "±", leaves the whole row to the
        // clicked pass.
        bool typable = true;
        for (const QString &key : keys)
            typable = typable && typedKeyFor(key).has_value();

        for (bool typed : {false, true}) {
            if (typed && !typable)
                continue;
            const QString way = typed ? QStringLiteral("typed") : QStringLiteral("clicked");
            // Both passes must start alike, so the display, the pending operation and the history
            // of the first pass are cleared before the second.
            store().calculatorInput(QStringLiteral("AC"));
            store().setCalculatorHistory({});
            enter(keys, typed);
            QVERIFY2(store().calculatorDisplay() == display, qPrintable(way + ": " + store().calculatorDisplay()));
            QCOMPARE(store().calculatorExpression(), expression);
            QCOMPARE(store().calculatorHistory(), history);
            // The page shows exactly the store's three values.
            QCOMPARE(page().valueLine()->text(), display);
            QCOMPARE(page().expressionLine()->text(), expression);
            QCOMPARE(page().shownHistory(), history);
            // Typing highlights no key and gives none the focus.
            for (CalculatorKey *key : page().keys()) {
                QVERIFY(!key->isDown());
                QVERIFY(!key->hasFocus());
            }
        }
    }

    void keysPassThroughOutsideTheCalculator()
    {
        // The page's window is still active, so the gate stays open; the selected section is what
        // keeps the typed 7 out.
        store().setSelectedSection(SidebarSection::clipboard);
        QTest::keyClick(&page(), Qt::Key_7);
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("0"));
        // Clicks still count: the keypad calls the store directly.
        QTest::mouseClick(page().key(QStringLiteral("7")), Qt::LeftButton);
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("7"));
    }

    void clearEmptiesOnlyTheHistory()
    {
        // On an empty history it changes nothing.
        QTest::mouseClick(page().clearHistoryButton(), Qt::LeftButton);
        QVERIFY(store().calculatorHistory().isEmpty());
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("0"));

        // Leaves one finished line, 6 × 7 = 42, and an unfinished "2 +" for the clearing to spare.
        enter({"6", "×", "7", "=", "2", "+"}, false);
        QCOMPARE(page().shownHistory(), QStringList{"6 × 7 = 42"});
        QTest::mouseClick(page().clearHistoryButton(), Qt::LeftButton);
        QVERIFY(store().calculatorHistory().isEmpty());
        QVERIFY(page().shownHistory().isEmpty());
        // The display and the pending operation stay.
        QCOMPARE(page().valueLine()->text(), QStringLiteral("2"));
        // 2 + 3 = 5 comes out only if both the left operand and the operator outlived the
        // clearing.
        enter({"3", "="}, false);
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("5"));
    }

    void longValueStaysOnOneLine()
    {
        const int height = page().valueLine()->height();
        // Splits the run into 24 one-character keys; the empty strings such a split gives at both
        // ends are skipped.
        enter(QString(24, u'9').split(QString(), Qt::SkipEmptyParts), false);
        // The store keeps all 24 digits; the shortening checked below is the label's alone.
        QCOMPARE(store().calculatorDisplay().size(), 24);
        page().resize(260, 700);
        QTest::qWait(20);
        QCOMPARE(page().valueLine()->height(), height);
        QVERIFY(page().valueLine()->shownText().endsWith(QChar(0x2026)));
        QVERIFY(page().valueLine()->shownText().startsWith(QStringLiteral("999")));
        // Assistive technology reads the whole value.
        QCOMPARE(accessibleName(page().valueLine()), store().calculatorDisplay());
    }

    void accessibility()
    {
        for (CalculatorKey *key : page().keys()) {
            const QString expected = key->text() == u"⌫" ? QStringLiteral("删除") : key->text();
            QCOMPARE(accessibleName(key), expected);
            QCOMPARE(key->focusPolicy(), Qt::NoFocus);
        }
        // A key's press action is a click.
        QAccessibleInterface *seven = QAccessible::queryAccessibleInterface(page().key(QStringLiteral("7")));
        QVERIFY(seven && seven->actionInterface());
        seven->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(store().calculatorDisplay(), QStringLiteral("7"));
        QCOMPARE(accessibleName(page().valueLine()), QStringLiteral("7"));

        // "清空" is reached by Tab and does what a click does.
        QCOMPARE(accessibleName(page().clearHistoryButton()), QStringLiteral("清空"));
        QVERIFY(page().clearHistoryButton()->focusPolicy() & Qt::TabFocus);
        // The display still holds the 7 pressed above, so this records 7 + 1 = 8 and gives the
        // button something to clear.
        enter({"+", "1", "="}, false);
        QAccessibleInterface *clear = QAccessible::queryAccessibleInterface(page().clearHistoryButton());
        clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(store().calculatorHistory().isEmpty());
    }

    void screenshot()
    {
        // Leaves two history lines, 12 × 3 = 36 and 1 ÷ 3, and a pending 45 + 6, so each part of
        // the page has something to draw.
        enter({"1", "2", "×", "3", "=", "1", "÷", "3", "=", "4", "5", "+", "6"}, false);
        QTest::qWait(50);
        const QImage image = page().grab().toImage();
        saveScreenshot(image, QStringLiteral("calculator-page.png"));
        // Uses widget coordinates as image pixels, which holds at a device pixel ratio of 1. Going
        // through QColor makes the pixel opaque, so it can equal a theme colour's rgb().
        const auto faceColour = [&](const QString &key) {
            const QRect g = page().key(key)->geometry();
            return QColor(image.pixel(g.left() + 6, g.top() + 6)).rgb();
        };
        QCOMPARE(faceColour(QStringLiteral("÷")), Theme::mint().rgb());
        QCOMPARE(faceColour(QStringLiteral("+")), Theme::mint().rgb());
        QCOMPARE(faceColour(QStringLiteral("=")), QColor::fromRgbF(0.02f, 0.44f, 0.34f).rgb());
        QCOMPARE(faceColour(QStringLiteral("7")), Theme::mintSoft().rgb());
        QCOMPARE(faceColour(QStringLiteral("AC")), Theme::mintSoft().rgb());
        // White text on the operators, ink on the others.
        const QRect plus = page().key(QStringLiteral("+"))->geometry();
        QVERIFY(pixelsOf(image, plus, Qt::white) > 10);
        const QRect seven = page().key(QStringLiteral("7"))->geometry();
        QVERIFY(darkPixels(image, seven) > 10);
        // The value and the history are drawn.
        const QRect value = page().valueLine()->geometry().translated(page().valueLine()->parentWidget()->pos());
        QVERIFY(darkPixels(image, value) > 50);
    }

    // The pressed look is painted by the key: a shade over its face.
    void pressedKeyIsShaded()
    {
        CalculatorKey *seven = page().key(QStringLiteral("7"));
        const QPoint inside = seven->geometry().topLeft() + QPoint(8, 8);
        // Grabs the page afresh on each call, so the retrying checks below see the current state.
        const auto face = [&] { return page().grab().toImage().pixel(inside); };
        QCOMPARE(QColor(face()).rgb(), Theme::mintSoft().rgb());
        QTest::mousePress(seven, Qt::LeftButton);
        // Black at 0.16 over the face.
        const QRgb soft = Theme::mintSoft().rgb();
        // Black at opacity 0.16 leaves 84 % of each channel: 200 becomes 168.
        const QRgb shaded = qRgb(qRound(qRed(soft) * 0.84), qRound(qGreen(soft) * 0.84), qRound(qBlue(soft) * 0.84));
        QTRY_VERIFY2(distance(face(), shaded) <= 6, qPrintable(QColor(face()).name()));
        QTest::mouseRelease(seven, Qt::LeftButton);
        QTRY_COMPARE(QColor(face()).rgb(), soft);
    }

    // A page switch cross-fades pictures of the two pages. Half-way through,
    // every key shows in its place at half strength, going into the
    // calculator and coming out of it.
    void keypadInThePageSwitchPicture_data()
    {
        QTest::addColumn<SidebarSection>("from");
        QTest::addColumn<SidebarSection>("to");
        QTest::newRow("into the calculator") << SidebarSection::clipboard << SidebarSection::calculator;
        QTest::newRow("out of the calculator") << SidebarSection::calculator << SidebarSection::team;
    }
    void keypadInThePageSwitchPicture()
    {
        QFETCH(SidebarSection, from);
        QFETCH(SidebarSection, to);
        // The root view makes its own calculator page. The gate from init() tests m_page for null,
        // so it can still be asked.
        m_page.reset();
        store().setSelectedSection(from);
        RootView root(m_fixture->env());
        // The test needs a running fade, so it first makes sure that motion is not reduced.
        QVERIFY(!m_fixture->env().reduceMotion());
        root.resize(415, 700);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_COMPARE(root.state(), RootView::State::expanded);
        QWidget *panel = root.page()->parentWidget();
        QVERIFY(qobject_cast<PagePanel *>(panel));
        QTest::qWait(50);
        const QImage before = root.grab().toImage();
        // Where the keys are, on whichever side of the switch the calculator is.
        QList<QPair<QString, QRect>> keys;
        // Must run while the calculator is in the window: before the switch when it is the
        // outgoing page, after it when it is the incoming one. Positions are mapped to the root,
        // whose pictures are compared. The check inside leaves just the lambda; the count of 20
        // further down catches that.
        const auto findKeys = [&] {
            auto *calculator = root.findChild<CalculatorPage *>();
            QVERIFY(calculator);
            for (CalculatorKey *key : calculator->keys())
                keys.append({key->text(), QRect(key->mapTo(&root, QPoint(0, 0)), key->size())});
        };
        if (from == SidebarSection::calculator)
            findKeys();
        // Turns null when the outgoing page is deleted, which is how the test knows that the
        // switch has ended.
        QPointer<QWidget> old = root.page();

        store().setSelectedSection(to);
        // Looked up straight after the section changes, with no event loop in between, so no fade
        // has run on yet.
        const QList<QAbstractAnimation *> fades = panel->findChildren<QAbstractAnimation *>();
        QVERIFY(!fades.isEmpty());
        for (QAbstractAnimation *fade : fades) {
            // Paused, so that the time taken by grabbing and saving does not move the fade away
            // from its middle.
            fade->pause();
            fade->setCurrentTime(fade->duration() / 2);
        }
        if (to == SidebarSection::calculator)
            findKeys();
        const QImage halfway = root.grab().toImage();
        saveScreenshot(halfway, QStringLiteral("calculator-switch-halfway-%1.png")
                                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        for (QAbstractAnimation *fade : fades)
            fade->setCurrentTime(fade->duration());
        QTRY_VERIFY(!old);
        QTest::qWait(50);
        const QImage after = root.grab().toImage();
        QCOMPARE(keys.size(), 20);

        // Half-way: the canvas, then each page at half opacity, the outgoing
        // one first. The calculator's side of a key's face is its colour.
        const QRgb canvas = Theme::canvas().rgb();
        int drawn = 0;
        QStringList missing;
        for (const auto &[text, rect] : std::as_const(keys)) {
            const QRgb faceColour = CalculatorKey::background(CalculatorKey::roleOf(text)).rgb();
            int matching = 0;
            const QList<QPoint> points = facePoints(rect);
            for (const QPoint &p : points) {
                // For the calculator's side the expected colour comes from the key's role, not
                // from a picture, so a key missing there cannot pass as its own background.
                const QRgb outgoing = from == SidebarSection::calculator ? faceColour : before.pixel(p);
                const QRgb incoming = to == SidebarSection::calculator ? faceColour : after.pixel(p);
                // Half the outgoing page over the canvas, then half the incoming one over that,
                // leaves weights of 0.25, 0.25 and 0.5. With canvas 240, outgoing 200 and incoming
                // 100 a channel is 60 + 50 + 50 = 160.
                const auto mix = [&](int (*channel)(QRgb)) {
                    return qRound(0.25 * channel(canvas) + 0.25 * channel(outgoing) + 0.5 * channel(incoming));
                };
                matching += distance(halfway.pixel(p), qRgb(mix(qRed), mix(qGreen), mix(qBlue))) <= 12;
            }
            // A key counts as drawn when nine tenths of its points match: 144 * 9 / 10 is 129 in
            // whole numbers.
            if (matching >= points.size() * 9 / 10)
                ++drawn;
            else
                missing << text;
        }
        QVERIFY2(drawn == 20, qPrintable(QStringLiteral("%1 of 20 keys drawn; missing: %2").arg(drawn).arg(missing.join(' '))));
    }

    // Through the real root view and the shell's gate: the Q&A question field
    // keeps every key typed into it.
    void typingOnTheQAPageNeverReachesTheCalculator()
    {
        m_page.reset();
        m_fixture->settings.setValue(QStringLiteral("reduceMotion"), true);
        RootView root(m_fixture->env());
        // This gate is given a pointer to the local root, so it is cleared at the end of the test,
        // before the root is destroyed.
        store().setCalculatorGate(CalculatorPageGate::make(*m_fixture->authStore, *m_fixture->coordinator, &root));
        root.resize(415, 700);
        root.show();
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        QTRY_COMPARE(root.state(), RootView::State::expanded);

        // Gives the calculator a finished sum, so that stray input from the question field would
        // have something to change.
        for (const char *key : {"1", "+", "1", "="})
            store().calculatorInput(QString::fromLatin1(key));
        store().setSelectedSection(SidebarSection::calculator);
        QTRY_VERIFY(root.findChild<CalculatorPage *>());
        // Keys go where the window sends them: "清空" does not sit under a stray Space.
        QTest::keyClick(root.windowHandle(), Qt::Key_Space);
        QTest::keyClick(root.windowHandle(), Qt::Key_7);
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("7"));
        QCOMPARE(store().calculatorHistory(), QStringList{"1 + 1 = 2"});
        QVERIFY(QApplication::focusWidget() != root.findChild<CalculatorPage *>()->clearHistoryButton());
        QTest::qWait(50);
        saveScreenshot(root.grab().toImage(), QStringLiteral("calculator-in-window.png"));

        store().setSelectedSection(SidebarSection::questionAnswers);
        QuestionAnswersPage *qa = nullptr;
        QTRY_VERIFY((qa = root.findChild<QuestionAnswersPage *>()));
        QLineEdit *field = qa->questionField();
        field->setFocus(Qt::MouseFocusReason);
        // Apart from the digits, these are characters the calculator would act on. Backspace then
        // takes away the final 5, and Return would count as "=" there.
        QTest::keyClicks(field, QStringLiteral("12+3*4/2-1=.5"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("12+3*4/2-1=."));
        QCOMPARE(store().qaQuestion(), field->text());
        QCOMPARE(store().calculatorDisplay(), QStringLiteral("7"));
        QCOMPARE(store().calculatorExpression(), QStringLiteral("1 + 1 ="));
        QCOMPARE(store().calculatorHistory(), QStringList{"1 + 1 = 2"});
        QTest::qWait(50);
        saveScreenshot(root.grab().toImage(), QStringLiteral("qa-in-window.png"));
        store().setCalculatorGate({});
    }
};

QTEST_MAIN(TestCalculatorPage)
#include "tst_calculatorpage.moc"
