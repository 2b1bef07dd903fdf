/*
 * Lays a text input and a send button in one fixed row whose widths must add up: 238 + 10 + 112 =
 * 360. Focus given to the row lands in the input.
 */
#include "AuthSmsCodeField.h"

#include "AuthSendCodeButton.h"
#include "AuthTextInput.h"

#include <QHBoxLayout>

AuthSmsCodeField::AuthSmsCodeField(QWidget *parent)
    : QWidget(parent),
      m_input(new AuthTextInput(QStringLiteral("checkmark.shield"), QStringLiteral("请输入 6 位验证码"), 238, this)),
      m_send(new AuthSendCodeButton(this))
{
    setFixedSize(360, 46);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_input);
    layout->addWidget(m_send);
    setFocusProxy(m_input);
}

QLineEdit *AuthSmsCodeField::lineEdit() const
{
    return m_input->lineEdit();
}
