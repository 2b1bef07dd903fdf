#pragma once

#include <QColor>
#include <QWidget>

// A plain filled rectangle with rounded corners (radius 0: square) behind
// whatever layout it is given.
class RoundedCard : public QWidget
{
    Q_OBJECT
public:
    RoundedCard(const QColor &fill, qreal cornerRadius, QWidget *parent = nullptr);

    const QColor &fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_cornerRadius;
};
