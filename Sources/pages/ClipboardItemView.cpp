#include "ClipboardItemView.h"

#include "ClipboardRow.h"
#include "ClipboardRowDelegate.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

ClipboardItemView::ClipboardItemView(ClipboardRowDelegate *delegate, QWidget *parent)
    : QListView(parent), m_delegate(delegate)
{
    delegate->setParent(this);
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(20);
    setMouseTracking(false);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setFocusPolicy(Qt::StrongFocus);
    if (delegate->imageOnly()) {
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setGridSize(delegate->cellSize());
    }
    connect(this, &QAbstractItemView::clicked, this, &ClipboardItemView::entryClicked);
    m_settle.setSingleShot(true);
    m_settle.setInterval(250);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_delegate->setHoldReads(false);
        viewport()->update();
    });
    updateMargins();
}

int ClipboardItemView::columnCountFor(int pageWidth, double imageScale)
{
    // Columns of exactly the tile width, 12 apart, between the side margins.
    const double available = pageWidth - 2.0 * sideMargin;
    const double tile = ClipboardRow::tileSize(imageScale).width();
    return qMax(1, int(std::floor((available + 12) / (tile + 12))));
}

int ClipboardItemView::columnCount() const
{
    return m_delegate->imageOnly() ? m_columns : 1;
}

void ClipboardItemView::setImageScale(double scale)
{
    m_delegate->setImageScale(scale);
    if (m_delegate->imageOnly()) {
        // A slider drag changes the size many times a second: reading every
        // tile's file again at each step would stall the window.
        m_delegate->setHoldReads(true);
        m_settle.start();
        setGridSize(m_delegate->cellSize());
        updateMargins();
    }
    viewport()->update();
}

void ClipboardItemView::updateMargins()
{
    if (m_updatingMargins)
        return;
    m_updatingMargins = true;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    if (!m_delegate->imageOnly()) {
        // The scroll bar sits in the right margin.
        const int bar = verticalScrollBar()->isVisible() ? extent : 0;
        setViewportMargins(sideMargin, 0, qMax(0, sideMargin - bar), 0);
    } else {
        int columns = columnCountFor(width(), m_delegate->imageScale());
        const QSize cell = m_delegate->cellSize();
        // A wrapping list view that may show its scroll bar keeps the bar's
        // width free whether it shows or not, which can cost a column; so
        // the bar is switched on and off here, from the rows there are.
        const int rows = model() ? (model()->rowCount() + columns - 1) / columns : 0;
        const bool scrolls = rows * cell.height() > height() - (gridBottomMargin - 12);
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        const int bar = scrolls ? extent : 0;
        const double tile = ClipboardRow::tileSize(m_delegate->imageScale()).width();
        int left = 0;
        for (;; --columns) {
            const double block = columns * tile + (columns - 1) * 12.0;
            const double slack = qMax(0.0, width() - 2.0 * sideMargin - block);
            // Each cell holds its tile centred with half a gap on either side.
            left = int(std::lround(sideMargin + slack / 2 - (cell.width() - tile) / 2));
            // The last cell's outer half gap may reach into the right margin,
            // but not under the scroll bar: the block moves left instead. One
            // pixel more than the cells: the view wraps at its right edge's
            // last pixel, not after it.
            left = qMin(left, width() - bar - columns * cell.width() - 1);
            if (left >= 0 || columns == 1)
                break;
        }
        left = qMax(0, left);
        m_columns = columns;
        const int right = qMax(0, width() - left - columns * cell.width() - 1 - bar);
        const QMargins margins(left, 0, right, gridBottomMargin - 12);
        if (viewportMargins() != margins) {
            setViewportMargins(margins);
            // The viewport changed size but the view did not: lay out again.
            scheduleDelayedItemsLayout();
        }
    }
    m_updatingMargins = false;
}

void ClipboardItemView::resizeEvent(QResizeEvent *event)
{
    updateMargins();
    QListView::resizeEvent(event);
}

void ClipboardItemView::updateGeometries()
{
    QListView::updateGeometries();
    updateMargins();
}

void ClipboardItemView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT entryTriggered(current);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ClipboardItemView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the viewport the position is already in its coordinates.
    QModelIndex index = indexAt(event->pos());
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        if (index.isValid())
            global = viewport()->mapToGlobal(visualRect(index).center());
    }
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    Q_EMIT contextMenuWanted(index, global);
    event->accept();
}

void ClipboardItemView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_delegate->clearPressed();
        viewport()->update();
    }
}
