#pragma once

#include "ClipCategory.h"

#include <QAbstractButton>

class PressShade;

// One category chip of the history page: its caption on a mint pill while
// chosen, muted text on clear ground otherwise. A plain button, so a click,
// Space and the accessibility Press action all choose it.
class CategoryChip : public QAbstractButton
{
    Q_OBJECT
public:
    CategoryChip(ClipCategory category, QWidget *parent = nullptr);

    ClipCategory category() const { return m_category; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClipCategory m_category;
    bool m_chosen = false;
    PressShade *m_press;
};
