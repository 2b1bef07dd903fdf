#pragma once

#include "AuthButton.h"

#include <QVariantAnimation>

// One tab of the sign-in screen's two switchers. Assistive technology sees a
// page tab named by its caption, selected or not, with "已选中" / "未选中" as
// its value and its description.
class AuthTabButton : public AuthButton
{
    Q_OBJECT
public:
    struct Look
    {
        QSize size;
        qreal captionPointSize;
        QColor selectedCaption;
        // Selected fill: a leading-to-trailing gradient, or a flat colour with an outline.
        QColor fillStart;
        QColor fillEnd;
        QColor outline; // transparent: none
        qreal cornerRadius;
    };
    // The "登录" / "注册" tabs: a blue gradient under white text.
    static Look modeLook();
    // The "验证码登录" / "密码登录" tabs: a faintly outlined white card under blue text.
    static Look methodLook();

    AuthTabButton(const QString &caption, const Look &look, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    // Animated over `durationMs` (ease-in-ease-out), or at once with 0.
    void setSelected(bool selected, int durationMs = 0);
    // 0 unselected .. 1 selected, part-way while animating.
    qreal selection() const { return m_selection; }
    QString accessibleValue() const;

    QSize sizeHint() const override { return m_look.size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    bool m_selected = false;
    qreal m_selection = 0;
    QVariantAnimation m_animation;
};
