#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

// The grid's tile-size bar: "图片大小", a continuous slider from 0.7 to 2.2,
// the percentage cut toward zero and "重置".
class ImageSizeBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minimumScale = 0.7;
    static constexpr double maximumScale = 2.2;

    explicit ImageSizeBar(QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);

    QSlider *slider() const { return m_slider; }
    QLabel *percentLabel() const { return m_percent; }
    QPushButton *resetButton() const { return m_reset; }

Q_SIGNALS:
    void scaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_scale = 1.0;
    QSlider *m_slider;
    QLabel *m_percent;
    QPushButton *m_reset;
};
