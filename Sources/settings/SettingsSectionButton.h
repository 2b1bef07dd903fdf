#pragma once

#include "SettingsSection.h"

#include <QAbstractButton>

// One row of the settings sidebar: the section's symbol and title, in mint
// on a soft mint tile while its section is shown, in muted ink otherwise.
// Checked = shown, so assistive technology can tell which one it is.
class SettingsSectionButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr qreal cornerRadius = 8;

    explicit SettingsSectionButton(SettingsSection section, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {} // the page decides what is shown

private:
    SettingsSection m_section;
};
