#pragma once

#include "AuthButton.h"

// A text link of the sign-in forms ("忘记密码?", "返回登录"): blue text,
// centred in a frame at least 44 x 28.
class AuthLinkButton : public AuthButton
{
    Q_OBJECT
public:
    explicit AuthLinkButton(const QString &caption, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
