#include "PagePanel.h"

#include "RoundedCornerOverlay.h"
#include "Theme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
QPropertyAnimation *fade(QWidget *page, qreal from, qreal to, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(from);
    page->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", page);
    animation->setDuration(ms);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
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
    if (!animate || !page) {
        // Later: the change may come from inside the old page.
        old->hide();
        old->deleteLater();
        return;
    }
    // The outgoing page fades under the incoming one, takes no input, and
    // goes away when its fade ends.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    old->clearFocus();
    QPropertyAnimation *out = fade(old, 1.0, 0.0, fadeMs);
    connect(out, &QAbstractAnimation::finished, old, &QObject::deleteLater);
    QPropertyAnimation *in = fade(page, 0.0, 1.0, fadeMs);
    connect(in, &QAbstractAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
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
