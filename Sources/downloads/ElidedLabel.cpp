/*
 * Keeps the full text apart from the shown text, which refresh() cuts anew whenever the text or
 * the width changes.
 */
#include "ElidedLabel.h"

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    refresh();
}

// Width 0 lets a layout make the label narrower than its text.
QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    setText(fontMetrics().elidedText(m_text, m_mode, std::max(0, width())));
}
