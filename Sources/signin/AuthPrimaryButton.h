#pragma once

#include "AuthButton.h"

// The form's main button: caption and arrow in white on a blue gradient,
// 360 x 48. While busy it reads "处理中…" and takes no click, without
// greying out; assistive technology keeps reading the title.
class AuthPrimaryButton : public AuthButton
{
    Q_OBJECT
public:
    static constexpr int cornerRadius = 11;

    explicit AuthPrimaryButton(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // What the label shows now.
    QString caption() const;

    QSize sizeHint() const override { return {360, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    bool m_busy = false;
};
