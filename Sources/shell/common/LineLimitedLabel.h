#pragma once

#include <QLabel>

// A text of at most `maxLines` lines. It wraps like a word-wrapped label and
// cuts what does not fit with an ellipsis: at the end of the last line, or,
// for a single line, where `elideMode` says (the middle keeps both ends of a
// path). text() and the accessible name stay the whole text. Give it a
// tooltip of outside text with PlainToolTip, so that shows as plain text too.
class LineLimitedLabel : public QLabel
{
    Q_OBJECT
public:
    LineLimitedLabel(int maxLines, Qt::TextElideMode elideMode, QWidget *parent = nullptr);

    // The lines shown at `width`, ellipsis included.
    QStringList visibleLines(int width) const;
    bool isTruncated() const;

    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList wrappedLines(int width) const;

    int m_maxLines;
    Qt::TextElideMode m_elideMode;
};
