#pragma once

#include <QColor>
#include <QWidget>

// A plain container drawn as a rounded rectangle: a fill and an optional
// one-pixel outline. Its children are laid out by whatever layout it is given.
class RoundedBox : public QWidget
{
    Q_OBJECT
public:
    RoundedBox(const QColor &fill, qreal cornerRadius, QWidget *parent = nullptr);

    void setOutline(const QColor &colour, qreal width = 1.0);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_outline;
    qreal m_outlineWidth = 0;
};
