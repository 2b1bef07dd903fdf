#pragma once

#include <QColor>
#include <QWidget>

// Lies over its parent and rounds it: paints the parent's corners outside a
// rounded rectangle in the colour behind the parent, and optionally the
// rectangle's outline. Children below it cannot paint past it, and it takes
// no clicks. Keeps itself the size of its parent; whoever adds children
// raises it again.
class RoundedCornerOverlay : public QWidget
{
    Q_OBJECT
public:
    RoundedCornerOverlay(QWidget *parent, qreal radius, QColor outside, QColor outline = QColor(),
                         qreal outlineWidth = 1.0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_outside;
    QColor m_outline;
    qreal m_outlineWidth;
};
