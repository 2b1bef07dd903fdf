#pragma once

#include <QPointer>
#include <QWidget>

// Holds the page of the selected section on the canvas colour. Replacing
// the page drops the old one with all its state; with a fade the old page
// fades out while the new one fades in.
class PagePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fadeMs = 180;

    explicit PagePanel(QWidget *parent = nullptr);

    QWidget *page() const { return m_page; }
    // Takes ownership of `page`.
    void setPage(QWidget *page, bool fade);
    // Rounds the panel: corners in `outside`, an outline in `outline`.
    void setRounding(qreal radius, const QColor &outside, const QColor &outline);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_crossFade;
};
