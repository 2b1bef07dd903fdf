#pragma once

#include "SidebarSection.h"

#include <QAbstractButton>
#include <QVariantAnimation>

// One section of the navigation column or of the edge panel: the section's
// symbol (and in the column its title) in mint on a soft mint tile while it
// is the selected section, in muted ink on nothing otherwise.
class SectionButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        qreal symbolPointSize = 19;
        int symbolFrameHeight = 22;
        bool showsTitle = true;
        qreal cornerRadius = 12;
        // Tells assistive technology which button is selected (the column
        // does, the edge panel does not).
        bool checkable = true;
    };

    SectionButton(SidebarSection section, const Look &look, QWidget *parent = nullptr);

    SidebarSection section() const { return m_section; }
    bool isSelected() const { return m_selected; }
    // Animated over `durationMs` (ease-in-ease-out), or at once with 0.
    void setSelected(bool selected, int durationMs = 0);
    // 0 unselected .. 1 selected, also part-way while animating.
    qreal selection() const { return m_selection; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {} // the store decides what is selected

private:
    SidebarSection m_section;
    Look m_look;
    bool m_selected = false;
    qreal m_selection = 0;
    QVariantAnimation m_animation;
};
