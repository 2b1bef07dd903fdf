#include "SectionScrollArea.h"

#include <QEvent>

SectionScrollArea::SectionScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true); // at the pane's width, as tall as its lines need
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setWidget(content); // also watches the content's events through eventFilter
    content->setAutoFillBackground(false);
}

void SectionScrollArea::resizeEvent(QResizeEvent *event)
{
    fitScrollBar();
    QScrollArea::resizeEvent(event);
}

bool SectionScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitScrollBar();
    return QScrollArea::eventFilter(watched, event);
}

void SectionScrollArea::fitScrollBar()
{
    // Decided here and now from the content's height at the full width:
    // left to QScrollArea, the bar of a section sized while hidden stays
    // shown until a later pass of the event loop.
    QWidget *content = widget();
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(width())
                                                    : content->minimumSizeHint().height();
    setVerticalScrollBarPolicy(needed > height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}
