#pragma once

#include <QLabel>

// A one-line label that cuts a text too wide for it at its end ("…")
// instead of growing the layout. It keeps the whole text, so assistive
// technology reads the full value.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
