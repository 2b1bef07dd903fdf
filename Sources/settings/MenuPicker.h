#pragma once

#include <QComboBox>

// A pop-up menu picker drawn as a field: a square fill of white at 0.75
// behind a rounded outline (radius 5, black at 0.12), the chosen row's text
// at the leading edge and an up-down chevron at the trailing edge. 25 high.
class MenuPicker : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int pickerHeight = 25;
    static constexpr int horizontalPadding = 7;

    explicit MenuPicker(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
