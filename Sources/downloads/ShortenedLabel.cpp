/*
 * Keeps the full text in m_text and shows a cut version of it. setFullText() and each resize go
 * through refresh(), which asks elided() for the text at the current width. heightForWidth() uses
 * the same elided(), so the height a layout reserves matches the lines shown.
 */
#include "ShortenedLabel.h"

#include <QTextLayout>

ShortenedLabel::ShortenedLabel(Qt::TextElideMode mode, int maximumLines, QWidget *parent)
    : QLabel(parent), m_mode(mode), m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maximumLines > 1);
    setSizePolicy(policy);
}

void ShortenedLabel::setFullText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    refresh();
}

QSize ShortenedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

QSize ShortenedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_text), heightForWidth(width()));
}

// Lines are counted from the breaks elided() puts in: one break means two lines, and empty text
// still gets one line's height.
int ShortenedLabel::heightForWidth(int width) const
{
    const int lines = int(elided(width).count(QLatin1Char('\n'))) + 1;
    return fontMetrics().lineSpacing() * lines;
}

void ShortenedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

QString ShortenedLabel::elided(int width) const
{
    width = std::max(1, width);
    const QFontMetrics metrics = fontMetrics();
    if (m_maximumLines == 1)
        return metrics.elidedText(m_text, m_mode, width);
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a maximum of 3, two lines are wrapped normally and the third is given everything
        // left.
        if (lines.size() == m_maximumLines - 1) {
            // The last line takes all the rest, cut at the end.
            lines << metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void ShortenedLabel::refresh()
{
    const QString shown = elided(width());
    // Unchanged text asks for no new layout, so a resize that alters nothing does not set off
    // another.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}
