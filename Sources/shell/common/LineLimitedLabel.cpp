/*
 * Breaks a label's text into lines, cuts them to a limit and paints them itself in place of
 * QLabel. wrappedLines() does the breaking and visibleLines() applies the limit and the ellipsis.
 * heightForWidth() and paintEvent() both go through visibleLines(), so the measured height matches
 * what is drawn at the same width.
 */
#include "LineLimitedLabel.h"

#include <QPainter>
#include <QTextLayout>

// A limit below 1 counts as 1, so m_maxLines - 1 in visibleLines() cannot go negative.
LineLimitedLabel::LineLimitedLabel(int maxLines, Qt::TextElideMode elideMode, QWidget *parent)
    : QLabel(parent), m_maxLines(qMax(1, maxLines)), m_elideMode(elideMode)
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

QStringList LineLimitedLabel::wrappedLines(int width) const
{
    QString text = this->text();
    // QTextLayout lays out a single paragraph, where a line separator forces a new line and a
    // newline does not. One character replaces one, so text positions stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Each line runs to the end of the text; the caller cuts them.
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        lines.append(text.mid(line.textStart()));
    }
    layout.endLayout();
    // Each entry is still a suffix of the text, so cutting off the length of the next suffix
    // leaves one line. With "ab cd" broken after the space, the entries are "ab cd" and "cd", and
    // chopping 2 characters leaves "ab ". The loop must run forwards, while the next entry is
    // still uncut.
    for (int i = 0; i + 1 < lines.size(); ++i)
        lines[i].chop(lines[i + 1].size());
    for (QString &line : lines) {
        line.replace(QChar::LineSeparator, QLatin1Char(' '));
    }
    return lines;
}

QStringList LineLimitedLabel::visibleLines(int width) const
{
    if (text().isEmpty())
        return {};
    const QFontMetrics metrics(font());
    if (m_maxLines == 1) {
        QString line = text();
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {metrics.elidedText(line, m_elideMode, width)};
    }
    QStringList lines = wrappedLines(width);
    if (lines.size() <= m_maxLines)
        return lines;
    // The last line shown takes the rest of the text and ends in an ellipsis.
    const QString rest = lines.mid(m_maxLines - 1).join(QString());
    lines = lines.mid(0, m_maxLines - 1);
    lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    return lines;
}

bool LineLimitedLabel::isTruncated() const
{
    const int width = contentsRect().width();
    if (m_maxLines > 1)
        return wrappedLines(width).size() > m_maxLines;
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Compared with the flattened text, since a newline shown as a space is not a cut.
    return !line.isEmpty() && visibleLines(width).value(0) != line;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = int(visibleLines(width - m.left() - m.right()).size());
    // Empty text has no visible lines but still takes the height of one.
    return qMax(1, lines) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    QString oneLine = text();
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = metrics.horizontalAdvance(oneLine) + 1;
    const int lines = m_maxLines == 1 || text().isEmpty() ? 1 : int(visibleLines(width).size());
    return QSize(width + m.left() + m.right(), lines * metrics.lineSpacing() + m.top() + m.bottom());
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    // Narrower than the text: the ellipsis takes over.
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    return QSize(metrics.horizontalAdvance(QStringLiteral("M…M")) + m.left() + m.right(),
                 metrics.lineSpacing() + m.top() + m.bottom());
}

void LineLimitedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int y = area.top();
    for (const QString &line : visibleLines(area.width())) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}
