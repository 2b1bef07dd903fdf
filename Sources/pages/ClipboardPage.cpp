/*
 * Builds the page's widgets and ties them to the filter, the model and the store. Input goes one
 * way: chips and the search field only write to the filter, the model queries the store again, and
 * updateState then picks the list, the grid or the empty state. Both views share one model and one
 * image loader, so a refresh or a finished picture concerns both. Clicks, keys and menu actions
 * end in a store call, a sheet or the browser. The order in the constructor matters, because
 * several handlers rely on connections made earlier.
 */
#include "ClipboardPage.h"

#include "CategoryChip.h"
#include "ClipboardItemView.h"
#include "ClipboardListModel.h"
#include "ClipboardPageFilter.h"
#include "ClipboardRowDelegate.h"
#include "ClipboardStore.h"
#include "DesktopOpener.h"
#include "EntryImageLoader.h"
#include "EntryLinks.h"
#include "EntryMenu.h"
#include "ImagePreviewSheet.h"
#include "ImageSizeBar.h"
#include "NoteSheet.h"
#include "PageControls.h"
#include "SearchField.h"
#include "SymbolIcon.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

ClipboardPage::ClipboardPage(const AppEnvironment &env, ClipboardPageFilter *filter, bool favoritesOnly,
                             const std::optional<QString> &pageTitle, QWidget *parent)
    : QWidget(parent), m_env(env), m_filter(filter), m_favoritesOnly(favoritesOnly)
{
    // The favourites flag wins: a title passed along with it is ignored.
    m_title = favoritesOnly ? QStringLiteral("我的收藏") : pageTitle.value_or(QStringLiteral("我的剪贴板"));
    // Entry paths come from the cloud: only the store's guarded read of the
    // account's own regular files may supply image bytes.
    ClipboardStore *store = m_env.store;
    // Captures the store and not the page, because the function is also handed to the preview
    // sheet. Thumbnails and previews thus share one limit, 100 * 1024 * 1024 = 104857600 bytes.
    m_readEntryFile = [store](const QString &path) { return store->readEntryFile(path, maxImageFileBytes); };
    m_loader = std::make_unique<EntryImageLoader>(m_readEntryFile);
    // Either view may be waiting for the picture, so both repaint. The two pointers are set
    // further down, so this must not run before the views exist.
    connect(m_loader.get(), &EntryImageLoader::ready, this, [this] {
        m_list->viewport()->update();
        m_grid->viewport()->update();
    });
    // Created before the page connects to the filter itself. Qt calls slots in the order of
    // connection, so on a category change the model has its new rows before updateState counts
    // them.
    m_model = new ClipboardListModel(m_env.store, m_filter, m_favoritesOnly, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildChips());

    m_search = new SearchField(this);
    m_search->setText(m_filter->search());
    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    // The 22 at each side repeats ClipboardItemView::sideMargin; changing only one of them puts
    // the field out of line with the entries.
    searchLayout->setContentsMargins(22, 0, 22, 14);
    searchLayout->addWidget(m_search);
    layout->addWidget(searchRow);

    layout->addWidget(buildSizeBar());

    // Right above the entries it speaks for, in the small muted type of the Q&A page's line.
    m_saveMessage = PageControls::label(QString(), Theme::font(12), Theme::mutedInk(), this);
    // Shown literally, so a message with angle brackets is not taken for markup.
    m_saveMessage->setTextFormat(Qt::PlainText);
    m_saveMessage->setWordWrap(true);
    m_saveMessage->setContentsMargins(22, 0, 22, 10);
    layout->addWidget(m_saveMessage);

    m_content = new QStackedWidget(this);
    m_content->addWidget(buildEmptyState());
    // Both delegates get the same model and loader; the last argument is false for rows and true
    // for tiles.
    m_list = new ClipboardItemView(new ClipboardRowDelegate(m_model, m_loader.get(), false), m_content);
    m_list->setModel(m_model);
    m_list->setAccessibleName(m_title);
    m_content->addWidget(m_list);
    m_grid = new ClipboardItemView(new ClipboardRowDelegate(m_model, m_loader.get(), true), m_content);
    m_grid->setModel(m_model);
    m_grid->setAccessibleName(m_title);
    m_content->addWidget(m_grid);
    // The only stretch in the column, so the entries take the height the other parts leave.
    layout->addWidget(m_content, 1);

    // The filter holds the search text. Edits and clearing go to it, and its signal writes the
    // text back into the field, which also covers a change made outside this page.
    connect(m_search, &SearchField::textEdited, m_filter, &ClipboardPageFilter::setSearch);
    connect(m_search, &SearchField::clearRequested, m_filter, [this] { m_filter->setSearch(QString()); });
    connect(m_filter, &ClipboardPageFilter::searchChanged, this, [this] { m_search->setText(m_filter->search()); });
    connect(m_filter, &ClipboardPageFilter::categoryChanged, this, &ClipboardPage::updateState);
    connect(m_model, &ClipboardListModel::refreshed, this, &ClipboardPage::updateState);
    connect(m_env.store, &ClipboardStore::historySaveMessageChanged, this, &ClipboardPage::showSaveMessage);
    // An entry keeps its place under the keyboard, and the list its scroll
    // position, while the entries change around them.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Read before the reset, while the current indexes still point at the old rows. A null id
        // stands for a view without a current entry.
        m_kept.clear();
        for (ClipboardItemView *view : {m_list, m_grid}) {
            const QModelIndex current = view->currentIndex();
            m_kept.append({current.isValid() ? m_model->item(current.row()).id() : QUuid(),
                           view->verticalScrollBar()->value()});
        }
    });
    // Connected after setModel, so each view and its selection have handled the reset first; the
    // other way round they would clear the current index restored here. It also runs before
    // refreshed, and so before updateState may switch views.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QList<ClipboardItemView *> views = {m_list, m_grid};
        for (int i = 0; i < views.size() && i < m_kept.size(); ++i) {
            views.at(i)->doItemsLayout(); // the scroll range of the new rows
            // Looked up by id, because the entry may have moved to another row. If it is gone,
            // rowOf gives -1 and the view stays without a current entry.
            const int row = m_model->rowOf(m_kept.at(i).first);
            if (row >= 0)
                views.at(i)->setCurrentIndex(m_model->index(row));
            // Set last, since making an entry current can scroll to it. The bar clamps the value:
            // a kept 900 with a new maximum of 400 ends at 400.
            views.at(i)->verticalScrollBar()->setValue(m_kept.at(i).second);
        }
    });
    for (ClipboardItemView *view : {m_list, m_grid}) {
        // The view travels with the index, because the same row is handled differently in the list
        // and in the grid.
        connect(view, &ClipboardItemView::entryClicked, this,
                [this, view](const QModelIndex &index) { onEntryClicked(view, index); });
        connect(view, &ClipboardItemView::entryTriggered, this,
                [this, view](const QModelIndex &index) { onEntryTriggered(view, index); });
        connect(view, &ClipboardItemView::contextMenuWanted, this, &ClipboardPage::showContextMenu);
        connect(view->rowDelegate(), &ClipboardRowDelegate::previewRequested, this, [this](const QModelIndex &index) {
            if (index.isValid() && index.row() < m_model->rowCount())
                openPreview(m_model->item(index.row()));
        });
    }
    // Nothing has been signalled yet, so the first state and message are fetched by hand.
    updateState();
    showSaveMessage();
}

ClipboardPage::~ClipboardPage()
{
    // The sheets and the menu go first: their callbacks reach into the page.
    delete m_menu;
    // Done here, while the members still exist; left to the parent widget, these children would be
    // destroyed after them. A sheet that is already gone has cleared its QPointer, and deleting
    // null does nothing.
    delete m_noteSheet;
    delete m_previewSheet;
}

QWidget *ClipboardPage::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(22, 18, 22, 10);
    m_titleLabel = PageControls::label(m_title, Theme::font(20, QFont::DemiBold), Theme::ink(), header);
    m_titleLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_titleLabel);
    row->addStretch(1);
    return header;
}

QWidget *ClipboardPage::buildChips()
{
    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(22, 0, 22, 14);
    row->setSpacing(8);
    for (ClipCategory category : allClipCategories()) {
        auto *chip = new CategoryChip(category, strip);
        row->addWidget(chip, 1);
        m_chips.append(chip);
        // The click does not mark the chip itself. The mark comes back through the filter's signal
        // and updateState, so it also follows a category set elsewhere.
        connect(chip, &QAbstractButton::clicked, m_filter, [this, category] { m_filter->setCategory(category); });
    }
    return strip;
}

QWidget *ClipboardPage::buildSizeBar()
{
    m_sizeBarRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_sizeBarRow);
    row->setContentsMargins(22, 0, 22, 10);
    row->addStretch(1);
    m_sizeBar = new ImageSizeBar(m_sizeBarRow);
    row->addWidget(m_sizeBar);
    row->addStretch(1);
    // The handler uses m_grid, which the constructor sets only after this bar is built, so the bar
    // must not report a scale before then.
    connect(m_sizeBar, &ImageSizeBar::scaleChanged, this, [this](double scale) {
        m_imageZoomScale = scale;
        m_grid->setImageScale(scale);
    });
    return m_sizeBarRow;
}

QWidget *ClipboardPage::buildEmptyState()
{
    m_empty = new QWidget(this);
    auto *column = new QVBoxLayout(m_empty);
    column->setSpacing(10);
    column->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    const QString symbol = m_favoritesOnly ? QStringLiteral("star") : QStringLiteral("doc.on.clipboard");
    // Drawn once, for the pixel ratio the page has while it is being built.
    m_emptySymbol->setPixmap(SymbolIcon::pixmap(symbol, withOpacity(Theme::mutedInk(), 0.7),
                                                SymbolIcon::pixelSizeForPointSize(34), devicePixelRatioF()));
    m_emptySymbol->setObjectName(symbol);
    m_emptySymbol->setAccessibleName(symbol);
    column->addWidget(m_emptySymbol);
    m_emptyText = PageControls::label(m_favoritesOnly ? QStringLiteral("还没有收藏内容") : QStringLiteral("复制内容后会显示在这里"),
                                      Theme::font(13), Theme::mutedInk(), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyText);
    column->addStretch(1);
    return m_empty;
}

// Read from the stack itself and not stored separately, so it cannot drift from what is shown.
ClipboardPage::Content ClipboardPage::content() const
{
    if (m_content->currentWidget() == m_list)
        return Content::list;
    if (m_content->currentWidget() == m_grid)
        return Content::grid;
    return Content::empty;
}

// Safe to repeat: a category change reaches it twice, through the model's refresh and through the
// filter, and the second run finds the right widget in place.
void ClipboardPage::updateState()
{
    const ClipCategory category = m_filter->category();
    for (CategoryChip *chip : std::as_const(m_chips))
        chip->setChosen(chip->category() == category);
    m_sizeBarRow->setVisible(category == ClipCategory::image);
    // Having no rows comes before the category: an image category without entries shows the empty
    // state, not a blank grid.
    QWidget *shown = m_model->rowCount() == 0 ? m_empty : category == ClipCategory::image ? m_grid : m_list;
    if (m_content->currentWidget() != shown) {
        // Asked before the switch, because hiding the old widget takes its focus. Focus moves
        // along only if that widget had it, so typing a search that empties the list stays in the
        // search field.
        const bool hadFocus = m_content->currentWidget() && m_content->currentWidget()->hasFocus();
        m_content->setCurrentWidget(shown);
        if (hadFocus)
            shown->setFocus();
    }
}

void ClipboardPage::showSaveMessage()
{
    const QString message = m_env.store->historySaveMessage();
    m_saveMessage->setText(message);
    // A hidden label takes no room in the layout, so without a message its margins leave no gap.
    m_saveMessage->setVisible(!message.isEmpty());
}

void ClipboardPage::onEntryClicked(ClipboardItemView *view, const QModelIndex &index)
{
    // Tiles and image rows copy nothing on a click: their image is the preview button.
    if (view == m_grid || !index.isValid() || index.row() >= m_model->rowCount())
        return;
    const ClipboardItem &item = m_model->item(index.row());
    if (item.kind() != ClipKind::image)
        m_env.store->copy(item);
}

void ClipboardPage::onEntryTriggered(ClipboardItemView *view, const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const ClipboardItem item = m_model->item(index.row());
    // Only a non-image entry in the list is copied. The rest goes on to the preview, and only if
    // the delegate has a picture for it; with a null image the key does nothing.
    if (view == m_list && item.kind() != ClipKind::image) {
        m_env.store->copy(item);
        return;
    }
    // The keyboard's way to the one button of an image row or tile.
    if (!view->rowDelegate()->imageFor(index, view->devicePixelRatioF()).isNull())
        openPreview(item);
}

// Returns the menu without showing it. The actions hold the entry by value, because a refresh can
// replace the model's list while the menu is open.
QMenu *ClipboardPage::buildContextMenu(const ClipboardItem &item)
{
    auto *menu = new EntryMenu(this);
    // The menu frees itself once closed, so it should be held in a QPointer, as m_menu does.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(Theme::font(13));
    const QColor ink = Theme::ink();
    ClipboardStore *store = m_env.store;

    // Both the browser action and its separator depend on a link, so other entries start with the
    // pin action.
    if (const std::optional<QUrl> link = EntryLinks::openableLink(item)) {
        connect(menu->addAction(SymbolIcon::icon(QStringLiteral("safari"), ink), QStringLiteral("用默认浏览器打开")),
                &QAction::triggered, this, [this, url = *link] { openInBrowser(url); });
        menu->addSeparator();
    }
    // Symbol and wording name what the click will do: a pinned entry offers to unpin. The state is
    // that of the moment the menu was built.
    connect(menu->addAction(SymbolIcon::icon(item.pinned() ? QStringLiteral("pin.slash") : QStringLiteral("pin"), ink),
                            item.pinned() ? QStringLiteral("取消置顶") : QStringLiteral("置顶")),
            &QAction::triggered, store, [store, item] { store->togglePinned(item); });
    connect(menu->addAction(SymbolIcon::icon(item.favorite() ? QStringLiteral("star.slash") : QStringLiteral("star"), ink),
                            item.favorite() ? QStringLiteral("取消收藏") : QStringLiteral("收藏")),
            &QAction::triggered, store, [store, item] { store->toggleFavorite(item); });
    connect(menu->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass"), ink), QStringLiteral("搜索")),
            &QAction::triggered, this, [this, text = item.text()] {
                const QUrl url = EntryLinks::webSearchUrl(text);
                // A text that yields no valid search address makes the action do nothing.
                if (url.isValid())
                    openInBrowser(url);
            });
    connect(menu->addAction(SymbolIcon::icon(QStringLiteral("tag"), ink), QStringLiteral("添加标签")),
            &QAction::triggered, this, [this, item] { openNote(item); });
    menu->addSeparator();
    connect(menu->addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc"), ink), QStringLiteral("复制")),
            &QAction::triggered, store, [store, item] { store->copy(item); });
    // Destructive: drawn in red, and it acts at once.
    QAction *remove = menu->addDestructiveAction(SymbolIcon::icon(QStringLiteral("trash"), TintedButton::destructiveRed()),
                                                 QStringLiteral("删除"));
    connect(remove, &QAction::triggered, store, [store, item] { store->deleteItem(item); });
    return menu;
}

void ClipboardPage::showContextMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // A menu closed a moment ago may still await its deferred deletion; removing it here leaves
    // one menu at most.
    delete m_menu;
    m_menu = buildContextMenu(m_model->item(index.row()));
    // popup returns at once, so the menu has to outlive this call.
    m_menu->popup(globalPos);
}

void ClipboardPage::openInBrowser(const QUrl &url)
{
    // Without an opener in the environment the request is dropped silently.
    if (m_env.desktopOpener)
        m_env.desktopOpener->openUrl(url);
}

void ClipboardPage::openPreview(const ClipboardItem &item)
{
    // An entry without a path returns before the old sheet is deleted, so a preview already open
    // stays.
    if (!item.imagePath())
        return;
    delete m_previewSheet;
    m_imagePreview = ImagePreview(*item.imagePath());
    auto *sheet = new ImagePreviewSheet(m_imagePreview->path, m_readEntryFile, this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = m_imagePreview->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        // Clears the record only while it still carries the id captured here, so a sheet finishing
        // late cannot wipe the record of a newer one.
        if (m_imagePreview && m_imagePreview->id == id)
            m_imagePreview.reset();
    });
    m_previewSheet = sheet;
    // open shows the sheet and returns, so its end is learned only from finished.
    sheet->open();
}

void ClipboardPage::openNote(const ClipboardItem &item)
{
    delete m_noteSheet;
    m_noteItem = item;
    ClipboardStore *store = m_env.store;
    // The callback holds the store and a copy of the entry, so saving depends neither on
    // m_noteItem nor on the model's current rows.
    auto *sheet = new NoteSheet(item.note(), [store, item](const QString &note) { store->setNote(note, item); }, this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_noteItem.reset(); });
    m_noteSheet = sheet;
    sheet->open();
    // Focus is set after opening, so typing goes straight into the note.
    sheet->field()->setFocus();
}
