#pragma once

#include "AppEnvironment.h"
#include "ClipboardItem.h"
#include "ImagePreview.h"
#include "ImagePreviewSheet.h"
#include "NoteSheet.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class CategoryChip;
class ClipboardItemView;
class ClipboardListModel;
class ClipboardPageFilter;
class ImageSizeBar;
class QLabel;
class QStackedWidget;
class SearchField;

// The history page of the clipboard and favourites sections: title,
// category chips, search field, the tile-size bar in the image category,
// and the store's filtered entries as a list of rows or a grid of image
// tiles, with the note sheet and the image preview. It keeps no history of
// its own: every change goes through the store's operations.
class ClipboardPage : public QWidget
{
    Q_OBJECT
public:
    // Most an entry's image file may weigh to be shown.
    static constexpr qint64 maxImageFileBytes = 100 * 1024 * 1024;

    enum class Content { empty, list, grid };
    Q_ENUM(Content)

    // `filter` holds the two-way bindings of the category and the search
    // text, owned by the caller so both outlive the page.
    ClipboardPage(const AppEnvironment &env, ClipboardPageFilter *filter, bool favoritesOnly = false,
                  const std::optional<QString> &pageTitle = std::nullopt, QWidget *parent = nullptr);
    ~ClipboardPage() override;

    QString pageTitle() const { return m_title; }
    bool favoritesOnly() const { return m_favoritesOnly; }
    double imageZoomScale() const { return m_imageZoomScale; }
    Content content() const;

    // --- the parts, for tests and the benchmark
    QLabel *titleLabel() const { return m_titleLabel; }
    const QList<CategoryChip *> &chips() const { return m_chips; }
    SearchField *searchField() const { return m_search; }
    ImageSizeBar *imageSizeBar() const { return m_sizeBar; }
    ClipboardItemView *listView() const { return m_list; }
    ClipboardItemView *gridView() const { return m_grid; }
    ClipboardListModel *model() const { return m_model; }
    QLabel *emptySymbol() const { return m_emptySymbol; }
    QLabel *emptyText() const { return m_emptyText; }
    QLabel *saveMessage() const { return m_saveMessage; }
    NoteSheet *noteSheet() const { return m_noteSheet; }
    ImagePreviewSheet *previewSheet() const { return m_previewSheet; }
    QMenu *contextMenu() const { return m_menu; }
    EntryImageLoader *thumbnailLoader() const { return m_loader.get(); }
    const std::optional<ClipboardItem> &noteItem() const { return m_noteItem; }
    const std::optional<ImagePreview> &imagePreview() const { return m_imagePreview; }

    // The context menu of one entry, as the page shows it.
    QMenu *buildContextMenu(const ClipboardItem &item);

private:
    QWidget *buildHeader();
    QWidget *buildChips();
    QWidget *buildSizeBar();
    QWidget *buildEmptyState();
    void updateState();
    void showSaveMessage();
    void onEntryClicked(ClipboardItemView *view, const QModelIndex &index);
    void onEntryTriggered(ClipboardItemView *view, const QModelIndex &index);
    void showContextMenu(const QModelIndex &index, const QPoint &globalPos);
    void openPreview(const ClipboardItem &item);
    void openNote(const ClipboardItem &item);
    void openInBrowser(const QUrl &url);

    AppEnvironment m_env;
    ClipboardPageFilter *m_filter;
    bool m_favoritesOnly;
    QString m_title;
    QLabel *m_titleLabel = nullptr;
    double m_imageZoomScale = 1.0;
    std::optional<ClipboardItem> m_noteItem;
    std::optional<ImagePreview> m_imagePreview;

    EntryImageLoader::ReadFile m_readEntryFile;
    std::unique_ptr<EntryImageLoader> m_loader; // the thumbnails
    ClipboardListModel *m_model;
    QList<CategoryChip *> m_chips;
    SearchField *m_search;
    QWidget *m_sizeBarRow;
    QLabel *m_saveMessage;
    ImageSizeBar *m_sizeBar;
    QStackedWidget *m_content;
    QWidget *m_empty;
    QLabel *m_emptySymbol;
    QLabel *m_emptyText;
    ClipboardItemView *m_list;
    ClipboardItemView *m_grid;
    QPointer<NoteSheet> m_noteSheet;
    QPointer<ImagePreviewSheet> m_previewSheet;
    QPointer<QMenu> m_menu;
    QList<QPair<QUuid, int>> m_kept; // per view, across a refresh: current entry, scroll position
};
