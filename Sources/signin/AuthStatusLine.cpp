#include "AuthStatusLine.h"

#include "AuthStore.h"
#include "Theme.h"

AuthStatusLine::AuthStatusLine(AuthStore *authStore, QWidget *parent) : QLabel(parent), m_authStore(authStore)
{
    setFont(Theme::font(12));
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFixedWidth(360);
    // The space above belongs to the line, so an empty line takes none.
    setContentsMargins(0, topSpacing, 0, 0);
    setTextInteractionFlags(Qt::NoTextInteraction);
    connect(m_authStore, &AuthStore::messageChanged, this, &AuthStatusLine::refresh);
    refresh();
}

QColor AuthStatusLine::orange()
{
    // The system's standard orange.
    return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
}

QColor AuthStatusLine::colourFor(const QString &message)
{
    return message.contains(QStringLiteral("成功")) ? Theme::authPrimaryStart() : orange();
}

void AuthStatusLine::refresh()
{
    const QString message = m_authStore->message();
    // Plain text: a server's message is never read as markup.
    setTextFormat(Qt::PlainText);
    setText(message);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colourFor(message));
    setPalette(palette);
    setVisible(!message.isEmpty());
}
