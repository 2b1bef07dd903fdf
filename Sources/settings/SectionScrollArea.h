#pragma once

#include <QScrollArea>

// Holds one section of the settings sheet at the pane's width, on the
// pane's own ground. A section taller than the pane scrolls vertically, so
// its texts keep their whole lines instead of being squeezed. The area
// itself takes no keyboard focus; the controls inside do.
class SectionScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit SectionScrollArea(QWidget *content, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitScrollBar();
};
