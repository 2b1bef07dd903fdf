#include "PagePanel.h"

#include "RoundedCornerOverlay.h"
#include "Theme.h"

#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace {
// A page as it shows on the panel: on the canvas, which pages leave showing.
QPixmap snapshot(QWidget *page)
{
    const qreal ratio = page->devicePixelRatioF();
    QPixmap pixmap(page->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Theme::canvas());
    page->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

// Both pages as they looked when the change began, the outgoing one fading
// out while the incoming one fades in over the canvas. Painting pictures
// rather than fading the live pages keeps every part of both pages in the
// fade (a part that repaints on its own would escape an opacity effect).
// Clicks pass through to the incoming page, which lies underneath.
class CrossFade : public QWidget
{
public:
    CrossFade(QWidget *panel, QPixmap outgoing, QPixmap incoming, int ms)
        : QWidget(panel), m_outgoing(std::move(outgoing)), m_incoming(std::move(incoming))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(panel->rect());
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(ms);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        connect(animation, &QAbstractAnimation::finished, this, &QObject::deleteLater);
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::canvas());
        painter.setOpacity(1.0 - m_progress);
        painter.drawPixmap(rect(), m_outgoing);
        painter.setOpacity(m_progress);
        painter.drawPixmap(rect(), m_incoming);
    }

private:
    QPixmap m_outgoing;
    QPixmap m_incoming;
    qreal m_progress = 0;
};
} // namespace

PagePanel::PagePanel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PagePanel::setPage(QWidget *page, bool animate)
{
    QWidget *old = m_page;
    m_page = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
        page->raise();
        if (m_overlay)
            m_overlay->raise();
    }
    if (!old)
        return;
    // A fade still running shows pictures of pages already replaced.
    delete m_crossFade;
    if (animate && page && isVisible()) {
        if (QLayout *layout = page->layout())
            layout->activate();
        m_crossFade = new CrossFade(this, snapshot(old), snapshot(page), fadeMs);
        m_crossFade->show();
        if (m_overlay)
            m_overlay->raise();
    }
    // Later: the change may come from inside the old page.
    old->hide();
    old->deleteLater();
}

void PagePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::canvas());
}

void PagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Pages, the outgoing one included, and the overlay fill the panel.
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            w->setGeometry(rect());
    }
}

void PagePanel::setRounding(qreal radius, const QColor &outside, const QColor &outline)
{
    delete m_overlay;
    m_overlay = new RoundedCornerOverlay(this, radius, outside, outline);
    m_overlay->show();
}
