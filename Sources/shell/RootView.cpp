/*
 * Shows one of four contents in the window, chosen from the restore, sign-in and collapse flags,
 * and swaps it whenever a signal makes that choice come out differently. In the expanded content a
 * sidebar sits beside a panel whose page follows the store's selected section. A section change
 * replaces just that page, while a state change drops the whole content and builds the next one.
 * The clipboard filter and the settings sheet live outside the content, so neither is rebuilt with
 * it. Placing the view in a window also attaches that window to the coordinator.
 */
#include "RootView.h"

#include "AuthStore.h"
#include "ClipboardPageFilter.h"
#include "ClipboardStore.h"
#include "CompactEdgePanel.h"
#include "PagePanel.h"
#include "SidebarView.h"
#include "Theme.h"
#include "UpdateService.h"
#include "WindowCoordinator.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int cardRadius = 14;

// A plain widget filled with one colour.
class FilledWidget : public QWidget
{
public:
    FilledWidget(QColor colour, QWidget *parent) : QWidget(parent), m_colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour);
    }

private:
    QColor m_colour;
};
} // namespace

// The last section starts as the store's current one, so a notification that repeats the initial
// selection counts as no change. refreshState() comes last because it adds the first content to
// the layout made here.
RootView::RootView(const AppEnvironment &env, PageFactories factories, QWidget *parent)
    : QWidget(parent), m_env(env), m_factories(std::move(factories)), m_filter(new ClipboardPageFilter(this)),
      m_lastSection(env.store->selectedSection())
{
    setAccessibleName(QStringLiteral("Mirelo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window's size follows what the coordinator sets, not the content's
    // minimum (the collapsed window is far smaller than the main layout).
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    connect(m_env.authStore, &AuthStore::isRestoringChanged, this, &RootView::refreshState);
    connect(m_env.authStore, &AuthStore::currentUserChanged, this, &RootView::refreshState);
    connect(m_env.windowCoordinator, &WindowCoordinator::isCollapsedChanged, this, &RootView::refreshState);
    connect(m_env.store, &ClipboardStore::selectedSectionChanged, this, &RootView::onSelectedSectionChanged);
    refreshState();
}

RootView::~RootView()
{
    // The sheet is a child of the window, not of this view, so destroying the view would not take
    // it along.
    delete m_settingsSheet;
}

QWidget *RootView::page() const
{
    return m_pagePanel ? m_pagePanel->page() : nullptr;
}

// The order is the rule: restoring outranks signed out, and the collapse flag counts only for a
// logged-in user. A collapsed window without a login therefore yields signedOut, not collapsed.
RootView::State RootView::currentState() const
{
    if (m_env.authStore->isRestoring())
        return State::restoring;
    if (!m_env.authStore->isLoggedIn())
        return State::signedOut;
    return m_env.windowCoordinator->isCollapsed() ? State::collapsed : State::expanded;
}

void RootView::refreshState()
{
    // Published properties notify on every assignment: rebuild only on a real change.
    const State next = currentState();
    // m_hasState lets the first call through, when m_state does not yet describe any content.
    if (m_hasState && next == m_state)
        return;
    m_hasState = true;
    m_state = next;

    // Leaving a state drops its views with everything typed or chosen in
    // them; later, since the signal may come from inside one of them.
    if (QWidget *old = m_content) {
        // Hidden at once because deleteLater() leaves it alive until the event loop runs, and a
        // hidden widget takes no room in the layout beside its successor.
        old->hide();
        old->deleteLater();
    }
    // These point into the dropped content. Until an expanded content is built again, page()
    // returns null.
    m_loginView = nullptr;
    m_sidebar = nullptr;
    m_edgePanel = nullptr;
    m_pagePanel = nullptr;
    switch (next) {
    case State::restoring:
        m_content = buildRestoreProgress();
        break;
    case State::signedOut:
        m_content = buildSignIn();
        break;
    case State::expanded:
        m_content = buildExpanded();
        break;
    case State::collapsed:
        m_content = buildCollapsed();
        break;
    }
    layout()->addWidget(m_content);
    m_content->show();
    if (m_env.windowCoordinator)
        m_env.windowCoordinator->setSignInShown(next == State::signedOut);
    Q_EMIT stateChanged();
}

QWidget *RootView::buildRestoreProgress()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto *bar = new QProgressBar(content);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, as the restore
    // reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    auto *label = new QLabel(QStringLiteral("正在恢复登录状态…"), content);
    label->setFont(Theme::font(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::mutedInk());
    label->setPalette(palette);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return content;
}

QWidget *RootView::buildSignIn()
{
    // The screen fills the window and scrolls by itself when the window is
    // shorter than its form.
    m_loginView = m_factories.loginView(m_env, this);
    return m_loginView;
}

QWidget *RootView::buildExpanded()
{
    const bool separated = m_env.settings ? m_env.settings->boolValue(QStringLiteral("separateNavigationLayout"), true)
                                          : true;
    QWidget *content = separated ? new FilledWidget(Theme::layoutCanvas(), this) : new QWidget(this);
    // Keeps the columns from being squeezed. The root layout's SetNoConstraint stops this minimum
    // from reaching the window.
    content->setMinimumSize(Theme::expandedWindowWidth(), minimumExpandedHeight);
    auto *layout = new QHBoxLayout(content);

    m_sidebar = new SidebarView(m_env, content);
    connect(m_sidebar, &SidebarView::settingsRequested, this, [this] { setShowingSettings(true); });
    m_pagePanel = new PagePanel(content);

    if (separated) {
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(12);
        m_sidebar->setCornerRadius(cardRadius);
        QColor outline = Theme::mint();
        outline.setAlphaF(0.12f);
        // The corners are painted in the same colour as the surrounding canvas, so the square
        // panel looks like a rounded card.
        m_pagePanel->setRounding(cardRadius, Theme::layoutCanvas(), outline);
        layout->addWidget(m_sidebar);
        layout->addWidget(m_pagePanel, 1);
    } else {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_sidebar);
        auto *divider = new FilledWidget(QColor(0, 0, 0, 26), content);
        divider->setFixedWidth(1);
        layout->addWidget(divider);
        layout->addWidget(m_pagePanel, 1);
    }
    m_pageSection = m_env.store->selectedSection();
    // The first page has no predecessor to fade from. m_pageSection is set beforehand so that
    // later selections are compared with what is really on the panel.
    m_pagePanel->setPage(buildPage(m_pageSection), false);
    return content;
}

QWidget *RootView::buildCollapsed()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edgePanel = new CompactEdgePanel(m_env, content);
    layout->addWidget(m_edgePanel, 0, Qt::AlignCenter);
    return content;
}

// Pages are made without a parent because PagePanel::setPage() adopts them. Clipboard and
// favorites share one factory and one filter object, which belongs to this view and so outlives
// each page. A value outside the enum gets an empty widget.
QWidget *RootView::buildPage(SidebarSection section)
{
    switch (section) {
    case SidebarSection::clipboard:
        return m_factories.clipboardPage(m_env, m_filter, false, std::nullopt, nullptr);
    case SidebarSection::team:
        return m_factories.teamPlaceholder(nullptr);
    case SidebarSection::questionAnswers:
        return m_factories.questionAnswersPage(m_env, nullptr);
    case SidebarSection::calculator:
        return m_factories.calculatorPage(m_env, nullptr);
    case SidebarSection::downloads:
        return m_factories.downloadPage(m_env, nullptr);
    case SidebarSection::favorites:
        return m_factories.clipboardPage(m_env, m_filter, true, std::nullopt, nullptr);
    }
    return new QWidget;
}

void RootView::onSelectedSectionChanged()
{
    const SidebarSection section = m_env.store->selectedSection();
    if (section == m_lastSection)
        return; // chosen again: nothing to rebuild, nothing to feed
    m_lastSection = section;

    // Runs in every state, also collapsed, and before showPage() builds the page.
    if (section == SidebarSection::questionAnswers && m_env.clipboard)
        m_env.store->readQAQuestionFromClipboard(); // only plain text; anything else clears it
    // While collapsed there is no panel, so a choice made there is only remembered: going from
    // clipboard to calculator builds nothing until expanding, when buildExpanded() reads the
    // selection from the store.
    if (m_state == State::expanded && m_pagePanel && section != m_pageSection)
        showPage(!m_env.reduceMotion());
}

void RootView::showPage(bool fade)
{
    m_pageSection = m_env.store->selectedSection();
    m_pagePanel->setPage(buildPage(m_pageSection), fade);
    Q_EMIT pageChanged();
}

void RootView::setShowingSettings(bool showing)
{
    if (showing == showingSettings())
        return;
    if (!showing) {
        // No signal is emitted here: closing deletes the sheet through WA_DeleteOnClose, and its
        // destroyed signal then reports the change, just as when the user closes it.
        m_settingsSheet->close();
        return;
    }
    // A window-modal sheet, built fresh each time it opens.
    auto *sheet = new QDialog(window());
    sheet->setWindowTitle(QStringLiteral("设置"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the sheet is as large as its page
    // The page keeps the dismiss callback, which may be called once the sheet is gone; the guarded
    // pointer then makes it do nothing.
    QPointer<QDialog> guard(sheet);
    layout->addWidget(m_factories.settingsPage(
        m_env, [guard] {
            if (guard)
                guard->close();
        },
        sheet));
    m_settingsSheet = sheet;
    connect(sheet, &QObject::destroyed, this, &RootView::showingSettingsChanged);
    // open() returns at once, unlike exec(), so the change is announced while the sheet is
    // showing.
    sheet->open();
    Q_EMIT showingSettingsChanged();
}

void RootView::attachWindow()
{
    if (QWidget *w = window(); w && m_env.windowCoordinator)
        m_env.windowCoordinator->attach(w);
}

bool RootView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // Placed in its window: attach before the window is first shown.
        if (parentWidget())
            attachWindow();
        break;
    case QEvent::Show:
        // Runs once per run, however often flag changes re-show the window.
        if (!m_firstShown) {
            m_firstShown = true;
            // The zero delay lets the current show finish first. With this view as context, the
            // call is dropped if the view is destroyed before it runs.
            QTimer::singleShot(0, this, [this] {
                attachWindow();
                if (m_env.updateService)
                    m_env.updateService->checkForUpdates(true);
            });
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The containers made as bare QWidgets paint no background, so this canvas colour shows through
// them; the separated layout covers it with its own fill.
void RootView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::canvas());
}
