/*
 * Builds the navigation column and keeps it in step with the store and the update service. A click
 * on a row only writes the section to the store; the store's change signal then leads to
 * syncSelection, which updates the rows. The selection therefore looks the same whether it was
 * changed here or elsewhere. The store is used during construction and must exist by then, while
 * the update service may be null.
 */
#include "SidebarView.h"

#include "ClipboardStore.h"
#include "DoubleClickArea.h"
#include "PressFeedbackButtonStyle.h"
#include "SectionButton.h"
#include "SettingsButton.h"
#include "SidebarButtonStyle.h"
#include "Theme.h"
#include "UpdateService.h"
#include "WindowCoordinator.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SidebarView::SidebarView(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setFixedWidth(Theme::sidebarWidth);
    setAccessibleName(QStringLiteral("导航"));

    // 8-point spacer + 8-point spacing above the first row and below the
    // settings button; the double-click area takes whatever height is left.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 16, 4, 16);
    layout->setSpacing(8);

    const SectionButton::Look rowLook{19, 22, true, 12};
    for (SidebarSection section : allSidebarSections()) {
        auto *row = new SectionButton(section, rowLook, this);
        row->setFixedHeight(56);
        new SidebarButtonStyle(row);
        connect(row, &SectionButton::clicked, this, [this, section] { m_env.store->setSelectedSection(section); });
        layout->addWidget(row);
        m_sectionButtons.append(row);
    }

    m_doubleClickArea = new DoubleClickArea([this] { m_env.windowCoordinator->toggleCollapse(); }, this);
    m_doubleClickArea->setAccessibleName(QStringLiteral("导航空白处，双击缩小到右侧"));
    // The only item with a stretch factor, so it absorbs the spare height and keeps the settings
    // button at the bottom.
    layout->addWidget(m_doubleClickArea, 1);

    m_settingsButton = new SettingsButton(this);
    PressFeedbackButtonStyle::apply(m_settingsButton, 8);
    connect(m_settingsButton, &SettingsButton::clicked, this, &SidebarView::settingsRequested);
    layout->addWidget(m_settingsButton);

    // The reduce-motion setting is read at each change, so switching it takes effect without
    // rebuilding the column.
    connect(m_env.store, &ClipboardStore::selectedSectionChanged, this,
            [this] { syncSelection(!m_env.reduceMotion()); });
    if (m_env.updateService)
        connect(m_env.updateService, &UpdateService::updateAvailableChanged, this, &SidebarView::syncUpdateDot);
    // The signals report later changes only, so the current state is fetched once here, without
    // animation. Both calls need the buttons created above.
    syncSelection(false);
    syncUpdateDot();
}

void SidebarView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

SectionButton *SidebarView::sectionButton(SidebarSection section) const
{
    for (SectionButton *button : m_sectionButtons) {
        if (button->section() == section)
            return button;
    }
    return nullptr;
}

void SidebarView::syncSelection(bool animated)
{
    const SidebarSection selected = m_env.store->selectedSection();
    for (SectionButton *button : std::as_const(m_sectionButtons)) {
        const bool isSelected = button->section() == selected;
        // Only rows whose state differs are touched: going from one section to another fades one
        // row out and one in. A repeated signal for the same section leaves a running fade alone.
        if (button->isSelected() != isSelected)
            button->setSelected(isSelected, animated ? selectionAnimationMs : 0);
    }
}

void SidebarView::syncUpdateDot()
{
    // Without an update service the dot stays hidden.
    m_settingsButton->setShowsUpdateDot(m_env.updateService && m_env.updateService->updateAvailable());
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(rect(), m_cornerRadius, m_cornerRadius);
    painter.fillPath(background, Theme::navigationBackground());
}
