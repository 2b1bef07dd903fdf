#pragma once

#include "AppEnvironment.h"
#include "SidebarSection.h"

#include <QList>
#include <QWidget>

class SectionButton;

// What the collapsed window shows: a rounded column of four large section
// buttons; a double click on the panel restores the window.
class CompactEdgePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 84;
    static constexpr int panelHeight = 368;
    static constexpr qreal cornerRadius = 24;

    explicit CompactEdgePanel(const AppEnvironment &env, QWidget *parent = nullptr);

    static QList<SidebarSection> sections();
    SectionButton *sectionButton(SidebarSection section) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void syncSelection();

    AppEnvironment m_env;
    QList<SectionButton *> m_buttons;
};
