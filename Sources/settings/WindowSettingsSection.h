#pragma once

#include <QWidget>

class SettingToggle;
class SettingsStore;
class WindowCoordinator;

// How the main window collapses and whether it floats above other windows.
class WindowSettingsSection : public QWidget
{
    Q_OBJECT
public:
    WindowSettingsSection(SettingsStore &settings, WindowCoordinator &coordinator, QWidget *parent = nullptr);

    SettingToggle *collapseToggle() const { return m_collapse; }
    SettingToggle *alwaysOnTopToggle() const { return m_alwaysOnTop; }

private:
    SettingToggle *m_collapse;
    SettingToggle *m_alwaysOnTop;
};
