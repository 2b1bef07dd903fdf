#pragma once

#include "AppEnvironment.h"
#include "CompactEdgePanel.h"
#include "PageFactories.h"
#include "PagePanel.h"
#include "SidebarSection.h"
#include "SidebarView.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class ClipboardPageFilter;

// The content of the one window: the restore progress, the sign-in screen,
// or the main interface (navigation column and the selected section's page,
// or the edge panel while collapsed). Also feeds the clipboard's text to the
// Q&A question on entering the Q&A page, presents the settings sheet, and
// starts the one silent update check when first shown.
class RootView : public QWidget
{
    Q_OBJECT
public:
    enum class State { restoring, signedOut, expanded, collapsed };
    Q_ENUM(State)

    static constexpr int minimumExpandedHeight = 620;

    explicit RootView(const AppEnvironment &env, PageFactories factories = PageFactories::standard(),
                      QWidget *parent = nullptr);
    ~RootView() override;

    State state() const { return m_state; }
    QWidget *content() const { return m_content; }
    // The view shown for the state; null when another state is shown.
    QWidget *loginView() const { return m_loginView; }
    SidebarView *sidebar() const { return m_sidebar; }
    CompactEdgePanel *edgePanel() const { return m_edgePanel; }
    QWidget *page() const;
    SidebarSection pageSection() const { return m_pageSection; }

    // The category and search text shared by the clipboard and favourites pages.
    ClipboardPageFilter *clipboardFilter() const { return m_filter; }

    bool showingSettings() const { return m_settingsSheet != nullptr; }
    void setShowingSettings(bool showing);
    QDialog *settingsSheet() const { return m_settingsSheet; }

Q_SIGNALS:
    void stateChanged();
    void pageChanged();
    void showingSettingsChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    State currentState() const;
    void refreshState();
    void onSelectedSectionChanged();
    QWidget *buildRestoreProgress();
    QWidget *buildSignIn();
    QWidget *buildExpanded();
    QWidget *buildCollapsed();
    QWidget *buildPage(SidebarSection section);
    void showPage(bool fade);
    void attachWindow();

    AppEnvironment m_env;
    PageFactories m_factories;
    ClipboardPageFilter *m_filter;

    State m_state = State::restoring;
    bool m_hasState = false;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_loginView;
    QPointer<SidebarView> m_sidebar;
    QPointer<CompactEdgePanel> m_edgePanel;
    QPointer<PagePanel> m_pagePanel;
    SidebarSection m_pageSection = SidebarSection::clipboard;
    SidebarSection m_lastSection;
    QPointer<QDialog> m_settingsSheet;
    bool m_firstShown = false;
};
