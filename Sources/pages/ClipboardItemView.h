#pragma once

#include <QListView>
#include <QTimer>

class ClipboardRowDelegate;

// The history page's scrolling list of rows, or its grid of image tiles:
// as many columns of the tile width as fit between the 22-point margins,
// centred. Return and Space on the current entry do what a click does; the
// menu key opens its context menu.
class ClipboardItemView : public QListView
{
    Q_OBJECT
public:
    static constexpr int sideMargin = 22;
    static constexpr int gridBottomMargin = 22;

    ClipboardItemView(ClipboardRowDelegate *delegate, QWidget *parent = nullptr);

    ClipboardRowDelegate *rowDelegate() const { return m_delegate; }
    // Grid only: the tile size factor changed. Tiles draw the pictures at hand
    // scaled, and read their files for the new size once it stops changing.
    void setImageScale(double scale);
    // Grid only: how many columns the current width holds and shows.
    int columnCount() const;
    // How many tile columns fit between the side margins of a page this wide.
    static int columnCountFor(int pageWidth, double imageScale);
    // Whether tiles still wait for the size to settle before reading files.
    bool holdsReads() const { return m_settle.isActive(); }

Q_SIGNALS:
    // A click anywhere on an entry that no button inside it took.
    void entryClicked(const QModelIndex &index);
    // Return or Space on the current entry.
    void entryTriggered(const QModelIndex &index);
    void contextMenuWanted(const QModelIndex &index, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void updateMargins();

    ClipboardRowDelegate *m_delegate;
    bool m_updatingMargins = false;
    int m_columns = 1;
    QTimer m_settle;
};
