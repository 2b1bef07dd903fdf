/*
 * Stacks a caption and a caller-supplied control in a box of fixed size.
 */
#include "AuthField.h"

#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

AuthField::AuthField(const QString &title, QWidget *control, QWidget *parent)
    : QWidget(parent), m_caption(new QLabel(title, this)), m_control(control)
{
    setFixedSize(360, 69);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption->setFont(Theme::font(13, QFont::DemiBold));
    m_caption->setFixedSize(360, 18);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, Theme::authTextMain());
    m_caption->setPalette(palette);
    layout->addWidget(m_caption);
    layout->addSpacing(5);
    // The field becomes the control's parent and so deletes it. The control must not be null, and
    // its own size is overridden by the next line.
    control->setParent(this);
    control->setFixedSize(360, 46);
    layout->addWidget(control, 0, Qt::AlignCenter);
    layout->addStretch(1);
}
