/*
 * Lays out the settings sheet as a sidebar of section rows beside a pane with one stacked page per
 * section. A click on a row goes to setSelectedSection(), which updates the title, the subtitle,
 * the stack and the rows together. The list from allSettingsSections() drives both the rows and
 * the pages, and its order is what ties a section to its page index. Write errors of the settings
 * store come back through a signal and are shown at the bottom of the pane.
 */
#include "SettingsPage.h"

#include "AccountSettingsSection.h"
#include "CaptureSettingsSection.h"
#include "DownloadSettingsSection.h"
#include "LineLimitedLabel.h"
#include "PlainToolTip.h"
#include "RoundedCard.h"
#include "SectionScrollArea.h"
#include "SectionText.h"
#include "SettingsSectionButton.h"
#include "SettingsStore.h"
#include "SmallButtonStyle.h"
#include "Theme.h"
#include "UpdateSettingsSection.h"
#include "WindowSettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingsPage::SettingsPage(const AppEnvironment &env, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_env(env), m_dismiss(std::move(dismiss))
{
    // The layout has no margins or spacing, so the two fixed columns fill the sheet exactly: 112 +
    // 388 = 500.
    setFixedSize(sheetWidth, sheetHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both builders must run before setSelectedSection(): the first fills m_buttons, the second
    // creates the title, subtitle and stack, and the selection uses all of them.
    row->addWidget(buildSidebar());
    row->addWidget(buildDetail());
    // m_selected already starts at this value, but the call is still needed to fill the empty
    // title and subtitle, choose the page and mark the row.
    setSelectedSection(SettingsSection::save);
    // The keyboard starts on the shown section's row.
    m_buttons.value(m_selected)->setFocus();
}

QWidget *SettingsPage::buildSidebar()
{
    auto *sidebar = new RoundedCard(Theme::navigationBackground(), 0, this);
    sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(7);
    QLabel *heading = SectionText::line(QStringLiteral("设置"), 18, QFont::DemiBold, Theme::ink(), sidebar);
    heading->setContentsMargins(8, 0, 8, 0);
    column->addWidget(heading);
    column->addSpacing(7);
    for (SettingsSection section : allSettingsSections()) {
        auto *button = new SettingsSectionButton(section, sidebar);
        m_buttons.insert(section, button);
        column->addWidget(button);
        // The section is captured by value, because the loop variable is gone by the time a click
        // arrives.
        connect(button, &SettingsSectionButton::clicked, this, [this, section] { setSelectedSection(section); });
    }
    column->addStretch(1);
    return sidebar;
}

QWidget *SettingsPage::buildDetail()
{
    auto *pane = new QWidget(this);
    // The style sheet below selects by this name, so the border is drawn on the pane alone and is
    // not inherited by the widgets inside it.
    pane->setObjectName(QStringLiteral("settingsDetail"));
    // A plain QWidget draws its style sheet's border only with this attribute set.
    pane->setAttribute(Qt::WA_StyledBackground);
    // The divider between the sidebar and the pane, on the pane's first column.
    pane->setStyleSheet(QStringLiteral("#settingsDetail { border-left: 1px solid rgba(0,0,0,0.1); }"));
    pane->setFixedWidth(detailWidth);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    m_title = SectionText::line(QString(), 16, QFont::DemiBold, Theme::ink(), pane);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_subtitle = SectionText::line(QString(), 11, QFont::Normal, Theme::mutedInk(), pane);
    column->addWidget(m_subtitle);
    column->addSpacing(16);

    m_stack = new QStackedWidget(pane);
    // Exactly one page must be added for each section, in list order, since setSelectedSection()
    // uses the list position as the stack index.
    for (SettingsSection section : allSettingsSections()) {
        // Each section keeps to its own height at the top of the pane.
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        QWidget *content = buildContent(section, holder);
        holderLayout->addWidget(content);
        holderLayout->addStretch(1);
        // The holder is created without a parent; the scroll area takes ownership of it through
        // setWidget().
        m_stack->addWidget(new SectionScrollArea(holder, m_stack));
        // The map keeps the section's own widget, not the holder or the scroll area around it, so
        // sectionContent() leads straight to the controls.
        m_contents.insert(section, content);
    }
    column->addWidget(m_stack, 1);
    column->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto *bottom = new QHBoxLayout;
    m_saveError = new LineLimitedLabel(2, Qt::ElideRight, pane);
    m_saveError->setFont(Theme::font(11));
    SectionText::setColour(m_saveError, Theme::mutedInk());
    bottom->addWidget(m_saveError, 1, Qt::AlignVCenter);
    m_done = new QPushButton(QStringLiteral("完成"), pane);
    SmallButtonStyle::applyProminent(m_done, Theme::mint());
    m_done->setAccessibleName(m_done->text());
    connect(m_done, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_dismiss)
            m_dismiss();
    });
    bottom->addWidget(m_done, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(bottom);
    if (m_env.settings)
        connect(m_env.settings, &SettingsStore::writeErrorChanged, this, &SettingsPage::showSaveError);
    // The signal reports only later changes, so an error that already stands when the page opens
    // has to be read here. The call also hides the label when there is none.
    showSaveError();
    return pane;
}

// Creates the section's widget only when the services it dereferences are present in the
// environment. Otherwise an empty widget takes its place, so the stack still has a page for that
// section and the indexes of the later ones do not shift.
QWidget *SettingsPage::buildContent(SettingsSection section, QWidget *parent)
{
    switch (section) {
    case SettingsSection::account:
        if (m_env.authStore)
            return new AccountSettingsSection(*m_env.authStore, m_dismiss, parent);
        break;
    case SettingsSection::save:
        if (m_env.settings && m_env.store)
            return new CaptureSettingsSection(*m_env.settings, *m_env.store, parent);
        break;
    case SettingsSection::download:
        if (m_env.settings)
            return new DownloadSettingsSection(*m_env.settings, m_env.fileChooser, parent);
        break;
    case SettingsSection::hidden:
        if (m_env.settings && m_env.windowCoordinator)
            return new WindowSettingsSection(*m_env.settings, *m_env.windowCoordinator, parent);
        break;
    case SettingsSection::update:
        if (m_env.updateService)
            return new UpdateSettingsSection(*m_env.updateService, parent);
        break;
    }
    return new QWidget(parent);
}

// Works from the store's present error each time, so it can be called at any moment. An empty
// error, or no store at all, clears the text and hides the label. The tool tip carries the whole
// message, since the label is limited to two lines.
void SettingsPage::showSaveError()
{
    const QString error = m_env.settings ? m_env.settings->writeError() : QString();
    const QString text = error.isEmpty() ? QString() : QStringLiteral("设置未能保存：") + error;
    m_saveError->setText(text);
    PlainToolTip::set(m_saveError, text);
    m_saveError->setVisible(!text.isEmpty());
}

void SettingsPage::setSelectedSection(SettingsSection section)
{
    m_selected = section;
    m_title->setText(rawValue(section));
    m_subtitle->setText(subtitle(section));
    // The index is the section's place in the list: save is second, so it gives 1, the second page
    // added in buildDetail().
    m_stack->setCurrentIndex(int(allSettingsSections().indexOf(section)));
    // Each row is set, not just the new one, because the rows do not uncheck one another.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setSelected(it.key() == section);
}
