#pragma once

#include <QComboBox>

// A pop-up menu picker drawn as a field: a square fill of white at 0.75
// behind a rounded outline (radius 5, black at 0.12), the chosen row's text
// at the leading edge and an up-down chevron at the trailing edge. 25 high.
// Like a pop-up button, only a row chosen in its open menu changes it: the
// mouse wheel and typing pass over the closed menu, and the up and down
// arrows open it.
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
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
