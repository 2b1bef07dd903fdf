#pragma once

#include "AuthButton.h"

// "获取验证码" beside the SMS-code field: 112 x 46, blue caption on a white
// box. Never disabled and without a countdown: every click sends a code.
class AuthSendCodeButton : public AuthButton
{
    Q_OBJECT
public:
    static constexpr int cornerRadius = 11;

    explicit AuthSendCodeButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {112, 46}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
