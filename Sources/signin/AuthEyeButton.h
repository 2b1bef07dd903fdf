#pragma once

#include "AuthButton.h"

// The eye at the end of a password field: "eye" while the text is hidden,
// "eye.slash" while it shows; named "显示密码" / "隐藏密码" accordingly.
class AuthEyeButton : public AuthButton
{
    Q_OBJECT
public:
    explicit AuthEyeButton(QWidget *parent = nullptr);

    bool showsText() const { return m_showsText; }
    void setShowsText(bool shows);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsText = false;
};
