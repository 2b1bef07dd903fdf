#include "CalculatorKeyMonitor.h"

#include "CalculatorEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>

CalculatorKeyMonitor::CalculatorKeyMonitor(Predicate isActive, Deliver deliver, QObject *parent)
    : QObject(parent), m_isActive(std::move(isActive)), m_deliver(std::move(deliver))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CalculatorKeyMonitor::~CalculatorKeyMonitor()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

std::optional<QString> CalculatorKeyMonitor::keyText(const QKeyEvent &event)
{
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);

    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("=");
    if (key == Qt::Key_Backspace)
        return QStringLiteral("\u232B");
    if (keypad) {
        switch (key) {
        case Qt::Key_Plus:
            return QStringLiteral("+");
        case Qt::Key_Slash:
            return QStringLiteral("\u00F7");
        case Qt::Key_Minus:
            return QStringLiteral("\u2212");
        case Qt::Key_Asterisk:
            return QStringLiteral("%"); // the keypad's "*" is the percent key
        default:
            break;
        }
    }

    // The typed character regardless of Ctrl/Alt/Meta: with those held the
    // event's text is a control character or empty, so fall back to the key.
    QString text = event.text();
    if ((text.isEmpty() || !text.at(0).isPrint()) && key >= 0x20 && key < 0x7f)
        text = QString(QChar(key));
    if (text.isEmpty())
        return std::nullopt;

    if (text == u"*")
        return QStringLiteral("\u00D7");
    if (text == u"/")
        return QStringLiteral("\u00F7");
    if (text == u"+")
        return QStringLiteral("+");
    if (text == u"-")
        return QStringLiteral("\u2212");
    if (text == u"=")
        return QStringLiteral("=");
    if (text == u".")
        return QStringLiteral(".");
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
        ? QChar::surrogateToUcs4(text.at(0), text.at(1))
        : char32_t(text.at(0).unicode());
    if (CalculatorEngine::isNumericCodePoint(first))
        return text;
    return std::nullopt;
}

bool CalculatorKeyMonitor::takesTextInput(QObject *focusObject)
{
    if (!focusObject)
        return false;
    // Read-only line edits and text areas still answer ImEnabled; they take
    // no typed text, so their read-only answer wins.
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(focusObject, &query);
    return query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool();
}

bool CalculatorKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);

    const std::optional<QString> key = keyText(*static_cast<QKeyEvent *>(event));
    if (!key || !m_isActive || !m_isActive() || takesTextInput(QGuiApplication::focusObject()))
        return QObject::eventFilter(watched, event);

    if (type == QEvent::ShortcutOverride) {
        // Claim the key before any shortcut can take it; the key press follows.
        event->accept();
        return true;
    }
    // Handled at the first receiver (the window), so the focused control never sees it.
    if (m_deliver)
        m_deliver(*key);
    return true;
}
