/*
 * Builds a row of tab buttons over a painted track and reports clicks by index. A click does not
 * select anything here: tabClicked() goes out, and the selection moves only when the owner calls
 * setSelectedIndex(). The track fill is painted beneath the tabs, while its outline is a separate
 * child widget stacked above them.
 */
#include "AuthSwitcher.h"

#include "AuthSwitcherAccessible.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// The track's outline, laid over the tabs so the selected one's edge is
// framed too; it takes no clicks.
class TrackOutline : public QWidget
{
public:
    TrackOutline(const QColor &colour, qreal radius, QWidget *parent)
        : QWidget(parent), m_colour(colour), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.strokePath(outline, QPen(m_colour, 1));
    }

private:
    QColor m_colour;
    qreal m_radius;
};
} // namespace

AuthSwitcher::Track AuthSwitcher::modeTrack()
{
    return Track{QSize(360, 42), Theme::authTabBackground(), QColor::fromRgbF(1, 1, 1, 0.75f), 12};
}

AuthSwitcher::Track AuthSwitcher::methodTrack()
{
    return Track{QSize(360, 40), QColor::fromRgbF(0.92f, 0.95f, 0.98f), Qt::transparent, 10};
}

AuthSwitcher::AuthSwitcher(const QStringList &captions, const Track &track, const AuthTabButton::Look &tabLook,
                           QWidget *parent)
    : QWidget(parent), m_track(track)
{
    // Registered before the tabs exist; repeated calls cost nothing.
    AuthSwitcherAccessible::installFactory();
    setFixedSize(track.size);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < captions.size(); ++i) {
        auto *tab = new AuthTabButton(captions.at(i), tabLook, this);
        // The index is captured by value, so it must match the tab's place in m_tabs, which is
        // filled in the same order.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tabClicked(i); });
        layout->addWidget(tab);
        m_tabs.append(tab);
    }
    // A fully transparent outline, as in methodTrack(), gets no overlay widget.
    if (track.outline.alpha() > 0) {
        auto *outline = new TrackOutline(track.outline, track.cornerRadius, this);
        // Set once and not tracked on resize, which holds because the switcher's size is fixed
        // above.
        outline->setGeometry(rect());
        outline->raise();
    }
}

void AuthSwitcher::setSelectedIndex(int index, int durationMs)
{
    // Each tab is told, not just the chosen one, so the old tab fades out while the new one fades
    // in. An index outside the row leaves no tab selected.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setSelected(i == index, durationMs);
}

void AuthSwitcher::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_track.cornerRadius, m_track.cornerRadius);
    painter.fillPath(shape, m_track.fill);
}
