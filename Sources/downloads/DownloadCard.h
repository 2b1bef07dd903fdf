#pragma once

#include <QColor>
#include <QWidget>

// A rounded rectangle filled with one colour and optionally outlined with
// another; the downloads page's cards, input row, badge and task rows.
class DownloadCard : public QWidget
{
    Q_OBJECT
public:
    DownloadCard(qreal radius, const QColor &fill, const QColor &stroke = QColor(), QWidget *parent = nullptr);

    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
};
