#include "AuthPasswordInput.h"

#include "AuthEyeButton.h"

#include <QHBoxLayout>
#include <QLineEdit>

AuthPasswordInput::AuthPasswordInput(const QString &placeholder, QWidget *parent)
    : AuthInputShell(QStringLiteral("lock"), 360, parent), m_entry(makeEntry(placeholder, this)),
      m_eye(new AuthEyeButton(this))
{
    m_entry->setEchoMode(QLineEdit::Password);
    contentLayout()->addWidget(m_entry, 1);
    contentLayout()->addWidget(m_eye);
    setFocusProxy(m_entry);
    connect(m_eye, &QAbstractButton::clicked, this, &AuthPasswordInput::toggleRequested);
}

bool AuthPasswordInput::showsText() const
{
    return m_entry->echoMode() == QLineEdit::Normal;
}

void AuthPasswordInput::setShowsText(bool shows)
{
    m_eye->setShowsText(shows);
    if (shows == showsText())
        return;
    // Changing the echo mode keeps the text; keep the cursor and selection too.
    const int cursor = m_entry->cursorPosition();
    const int selectionStart = m_entry->selectionStart();
    const int selectionLength = m_entry->selectionLength();
    m_entry->setEchoMode(shows ? QLineEdit::Normal : QLineEdit::Password);
    if (selectionStart >= 0 && selectionLength > 0) {
        // setSelection leaves the cursor at its end: start from the other end when it was there.
        if (cursor == selectionStart)
            m_entry->setSelection(selectionStart + selectionLength, -selectionLength);
        else
            m_entry->setSelection(selectionStart, selectionLength);
    } else {
        m_entry->setCursorPosition(cursor);
    }
}
