/*
 * Offers two stored switches for the main window, each with a note below it. The collapse switch
 * is only stored here, while the always-on-top switch also calls the window coordinator as soon as
 * the user changes it.
 */
#include "WindowSettingsSection.h"

#include "SectionText.h"
#include "SettingToggle.h"
#include "WindowCoordinator.h"

#include <QVBoxLayout>

WindowSettingsSection::WindowSettingsSection(SettingsStore &settings, WindowCoordinator &coordinator,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);

    // The key names the stored value, so changing it would drop the user's earlier choice. Until
    // something is stored the box shows the default, here on.
    m_collapse = new SettingToggle(QStringLiteral("双击左侧导航空白处缩小到右侧"),
                                   QStringLiteral("doubleClickCollapseEnabled"), true, settings, this);
    layout->addWidget(m_collapse, 0, Qt::AlignLeft);
    layout->addWidget(SectionText::note(
        QStringLiteral("缩小后双击右侧图标栏即可按原位置和大小还原；不会响应右滑或拖动还原。"), this));
    layout->addWidget(SectionText::divider(3, this));

    // This one is off until the user switches it on.
    m_alwaysOnTop = new SettingToggle(QStringLiteral("窗口置顶"), QStringLiteral("alwaysOnTop"), false, settings, this);
    layout->addWidget(m_alwaysOnTop, 0, Qt::AlignLeft);
    // Stored by the toggle, then applied to the window (which stores it again).
    connect(m_alwaysOnTop, &SettingToggle::switched, &coordinator, &WindowCoordinator::setAlwaysOnTop);
    layout->addWidget(SectionText::note(QStringLiteral("开启后Mirelo会保持在其他普通软件窗口上方；默认关闭。"), this));
}
