#pragma once

#include "AppEnvironment.h"
#include "SettingsSection.h"

#include <QMap>
#include <QWidget>
#include <functional>

class AccountSettingsSection;
class CaptureSettingsSection;
class LineLimitedLabel;
class QLabel;
class QPushButton;
class QStackedWidget;
class SettingsSectionButton;
class UpdateSettingsSection;
class WindowSettingsSection;

// The settings sheet, 500 x 390: a sidebar of the five sections, the shown
// section under its title and subtitle, and "完成", which closes the sheet
// through `dismiss`. Every control stores its setting when the user changes
// it, and a change the settings file did not take is said beside "完成";
// opening the sheet reads settings and starts nothing. A fresh page starts
// on "保存". A section taller than the pane scrolls rather than squeezing
// its texts.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;
    static constexpr int sheetHeight = 390;
    static constexpr int sidebarWidth = 112;
    static constexpr int detailWidth = 388;

    SettingsPage(const AppEnvironment &env, std::function<void()> dismiss, QWidget *parent = nullptr);

    SettingsSection selectedSection() const { return m_selected; }
    void setSelectedSection(SettingsSection section);

    SettingsSectionButton *sectionButton(SettingsSection section) const { return m_buttons.value(section); }
    QWidget *sectionContent(SettingsSection section) const { return m_contents.value(section); }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *doneButton() const { return m_done; }
    // "设置未能保存：" and the reason, shown while the last write failed.
    LineLimitedLabel *saveErrorLabel() const { return m_saveError; }

private:
    QWidget *buildSidebar();
    QWidget *buildDetail();
    QWidget *buildContent(SettingsSection section, QWidget *parent);
    void showSaveError();

    AppEnvironment m_env;
    std::function<void()> m_dismiss;
    SettingsSection m_selected = SettingsSection::save;
    QMap<SettingsSection, SettingsSectionButton *> m_buttons;
    QMap<SettingsSection, QWidget *> m_contents;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPushButton *m_done = nullptr;
    LineLimitedLabel *m_saveError = nullptr;
};
