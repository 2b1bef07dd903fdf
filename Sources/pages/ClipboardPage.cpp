#include "ClipboardPage.h"

#include "ClipboardPageFilter.h"
#include "ClipboardStore.h"
#include "Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

ClipboardPage::ClipboardPage(const AppEnvironment &env, ClipboardPageFilter *filter, bool favoritesOnly,
                             const std::optional<QString> &pageTitle, QWidget *parent)
    : QWidget(parent), m_env(env), m_filter(filter), m_favoritesOnly(favoritesOnly)
{
    m_title = favoritesOnly ? QStringLiteral("我的收藏") : pageTitle.value_or(QStringLiteral("我的剪贴板"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *title = new QLabel(m_title, this);
    title->setFont(Theme::font(20, QFont::Bold));
    layout->addWidget(title);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("搜索"));
    m_search->setText(m_filter->search());
    layout->addWidget(m_search);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textEdited, m_filter, &ClipboardPageFilter::setSearch);
    connect(m_filter, &ClipboardPageFilter::searchChanged, this, [this] {
        if (m_search->text() != m_filter->search())
            m_search->setText(m_filter->search());
        refresh();
    });
    connect(m_filter, &ClipboardPageFilter::categoryChanged, this, &ClipboardPage::refresh);
    connect(m_env.store, &ClipboardStore::itemsChanged, this, &ClipboardPage::refresh);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *row) {
        const int index = m_list->row(row);
        const QList<ClipboardItem> visible =
            m_env.store->filteredItems(m_filter->category(), m_filter->search(), m_favoritesOnly);
        if (index >= 0 && index < visible.size())
            m_env.store->copy(visible.at(index));
    });
    refresh();
}

void ClipboardPage::refresh()
{
    m_list->clear();
    const QList<ClipboardItem> visible =
        m_env.store->filteredItems(m_filter->category(), m_filter->search(), m_favoritesOnly);
    for (const ClipboardItem &item : visible)
        m_list->addItem(item.title().simplified());
    if (visible.isEmpty())
        m_list->addItem(m_favoritesOnly ? QStringLiteral("还没有收藏内容") : QStringLiteral("复制内容后会显示在这里"));
}
