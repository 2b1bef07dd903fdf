/*
 * Shows the collapsed window as a narrow panel of section tiles and cuts the window to the panel's
 * rounded shape. A click on a tile writes the section to the store, and the store's signal brings
 * the highlight back through syncSelection(). The window's mask and the event filter on it last
 * from the panel's showing to its hiding; moves of the panel and resizes of the window renew the
 * mask in between. A double click toggles the collapse.
 */
#include "CompactEdgePanel.h"

#include "ClipboardStore.h"
#include "PressFeedbackButtonStyle.h"
#include "SectionButton.h"
#include "Theme.h"
#include "WindowCoordinator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QList<SidebarSection> CompactEdgePanel::sections()
{
    return {SidebarSection::clipboard, SidebarSection::team, SidebarSection::downloads, SidebarSection::favorites};
}

CompactEdgePanel::CompactEdgePanel(const AppEnvironment &env, QWidget *parent)
    : DoubleClickArea({}, parent), m_env(env)
{
    // Set here rather than passed to the base constructor, because the action uses this object's
    // m_env. The coordinator must be present by the first double click, and the store already
    // during construction.
    setAction([this] { m_env.windowCoordinator->toggleCollapse(); });
    setAttribute(Qt::WA_NoSystemBackground, false);
    setFixedSize(panelWidth, panelHeight);
    setAccessibleName(QStringLiteral("Mirelo侧边栏，双击还原"));

    // Four 58-point tiles 8 apart, centred: 13 points at the sides, 56 above and below.
    constexpr int tile = 58;
    const int count = int(sections().size());
    // Four tiles need 4 * 58 + 3 * 8 = 256. The panel's height is fixed, so a further section
    // would raise this to 322 and shrink the margins instead.
    const int stackHeight = count * tile + (count - 1) * 8;
    const int vertical = (panelHeight - stackHeight) / 2;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins((panelWidth - tile) / 2, vertical, (panelWidth - tile) / 2, vertical);
    layout->setSpacing(8);

    const SectionButton::Look look{22, 26, false, 16, false};
    for (SidebarSection section : sections()) {
        auto *button = new SectionButton(section, look, this);
        button->setFixedSize(tile, tile);
        PressFeedbackButtonStyle::apply(button, 16);
        // Only chooses what the window shows once it is restored.
        connect(button, &SectionButton::clicked, this, [this, section] { m_env.store->setSelectedSection(section); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    connect(m_env.store, &ClipboardStore::selectedSectionChanged, this, &CompactEdgePanel::syncSelection);
    // Marks the tile of the section that is already selected, since the signal reports only
    // changes.
    syncSelection();
}

// Gives null for a section that has no tile, that is, one not listed in sections().
SectionButton *CompactEdgePanel::sectionButton(SidebarSection section) const
{
    for (SectionButton *button : m_buttons) {
        if (button->section() == section)
            return button;
    }
    return nullptr;
}

void CompactEdgePanel::syncSelection()
{
    const SidebarSection selected = m_env.store->selectedSection();
    for (SectionButton *button : std::as_const(m_buttons))
        button->setSelected(button->section() == selected);
}

// Can be called repeatedly: the filter is installed only when the window differs from the last
// one, while the mask is computed each time. A panel that is itself the top-level window is left
// unshaped.
void CompactEdgePanel::shapeWindow()
{
    QWidget *w = window();
    if (w == this)
        return;
    if (w != m_shapedWindow) {
        if (m_shapedWindow)
            m_shapedWindow->removeEventFilter(this);
        m_shapedWindow = w;
        w->installEventFilter(this);
    }
    // A mask rather than a translucent window: it needs no compositing manager.
    QPainterPath panel;
    // A mask is given in the window's coordinates, so the panel's corner is mapped there first.
    panel.addRoundedRect(QRectF(mapTo(w, QPoint(0, 0)), size()), cornerRadius, cornerRadius);
    // The region is built from whole-pixel points, so the mask's edge cannot be smoothed.
    w->setMask(QRegion(panel.toFillPolygon().toPolygon()));
}

void CompactEdgePanel::showEvent(QShowEvent *event)
{
    DoubleClickArea::showEvent(event);
    shapeWindow();
}

void CompactEdgePanel::hideEvent(QHideEvent *event)
{
    DoubleClickArea::hideEvent(event);
    // The mask must go with the panel, or the restored window would stay cut to the panel's shape.
    if (m_shapedWindow) {
        m_shapedWindow->removeEventFilter(this);
        m_shapedWindow->clearMask();
        m_shapedWindow = nullptr;
    }
}

void CompactEdgePanel::moveEvent(QMoveEvent *event)
{
    DoubleClickArea::moveEvent(event);
    // Moves that come before the panel is shown, or after it is hidden, must not mask the window.
    if (m_shapedWindow)
        shapeWindow();
}

// The filter sees the resize before the window handles it, when the panel still has its old place.
// Queuing the call lets the layout move the panel first.
bool CompactEdgePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The window moves the panel as it changes size (the panel stays centred).
    if (watched == m_shapedWindow && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &CompactEdgePanel::shapeWindow, Qt::QueuedConnection);
    return DoubleClickArea::eventFilter(watched, event);
}

void CompactEdgePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The same rectangle size and radius as in the mask, so the painted ground fills the visible
    // shape.
    panel.addRoundedRect(rect(), cornerRadius, cornerRadius);
    painter.fillPath(panel, Theme::navigationBackground());
}
