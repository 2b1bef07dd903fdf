/*
 * Wraps, measures and paints the label's text through TextLines, with the same font and line
 * limit, so the height given to the layout matches the lines drawn at that width. Nothing is
 * cached: each layout query and each paint wraps the text again.
 */
#include "WrappingLabel.h"

#include "TextLines.h"

#include <QPainter>

WrappingLabel::WrappingLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    // Ignored keeps a long text's width hint from widening the layout.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList WrappingLabel::shownLines() const
{
    return TextLines::wrap(text(), font(), contentsRect().width(), m_maxLines);
}

int WrappingLabel::heightForWidth(int width) const
{
    const QStringList lines = TextLines::wrap(text(), font(), width, m_maxLines);
    // Even without lines one line's height remains; three lines at a spacing of 20 give 60.
    return qMax(1, int(lines.size())) * fontMetrics().lineSpacing();
}

QSize WrappingLabel::sizeHint() const
{
    // Unwrapped; the layout asks heightForWidth() for the width it gives.
    const int width = qMax(fontMetrics().horizontalAdvance(TextLines::prefix(text())), 1);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    TextLines::draw(&painter, shownLines(), font(), contentsRect());
}
