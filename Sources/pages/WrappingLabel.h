#pragma once

#include <QLabel>

// A plain-text label that wraps at words, or anywhere inside a word too long
// for its width (a link, a run of digits), and never grows wider than its
// place. Beyond `maxLines` its last line ends in "…". It keeps the text it
// is given, so assistive technology reads all of it: give it a bounded one.
class WrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(int maxLines, QWidget *parent = nullptr);

    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
};
