#pragma once

#include "AppEnvironment.h"
#include "SidebarSection.h"

#include <QList>
#include <QWidget>

class DoubleClickArea;
class SectionButton;
class SettingsButton;

// The navigation column: one button per section, an empty stretch that
// collapses the window on a double click, and the settings button.
class SidebarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int selectionAnimationMs = 180;

    explicit SidebarView(const AppEnvironment &env, QWidget *parent = nullptr);

    // Rounded background, for the separated layout's card.
    void setCornerRadius(qreal radius);

    SectionButton *sectionButton(SidebarSection section) const;
    SettingsButton *settingsButton() const { return m_settingsButton; }
    DoubleClickArea *doubleClickArea() const { return m_doubleClickArea; }

Q_SIGNALS:
    // The settings button was clicked: present the settings sheet.
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncSelection(bool animated);
    void syncUpdateDot();

    AppEnvironment m_env;
    QList<SectionButton *> m_sectionButtons;
    DoubleClickArea *m_doubleClickArea;
    SettingsButton *m_settingsButton;
    qreal m_cornerRadius = 0;
};
