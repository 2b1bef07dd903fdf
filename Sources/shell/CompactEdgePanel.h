#pragma once

#include "AppEnvironment.h"
#include "DoubleClickArea.h"
#include "SidebarSection.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class SectionButton;

// What the collapsed window shows: a rounded column of four large section
// buttons; a double click on the panel restores the window.
class CompactEdgePanel : public DoubleClickArea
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void syncSelection();
    // The window shows the rounded panel alone (its corners show the desktop).
    void shapeWindow();

    AppEnvironment m_env;
    QList<SectionButton *> m_buttons;
    QPointer<QWidget> m_shapedWindow;
};
