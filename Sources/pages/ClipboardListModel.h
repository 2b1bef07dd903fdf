#pragma once

#include "ClipCategory.h"
#include "ClipboardItem.h"

#include <QAbstractListModel>
#include <QList>

class ClipboardPageFilter;
class ClipboardStore;

// The entries the history page shows: exactly the store's filtered list for
// the page's category, search text and favourites flag, asked for again
// whenever the store publishes its history or the filter changes. No
// ordering or filtering of its own.
class ClipboardListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    ClipboardListModel(ClipboardStore *store, ClipboardPageFilter *filter, bool favoritesOnly,
                       QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The entry as last drawn; `row` must be valid.
    const ClipboardItem &item(int row) const { return m_items.at(row); }
    const QList<ClipboardItem> &items() const { return m_items; }
    // The row of the entry with this id, or -1.
    int rowOf(const QUuid &id) const;

Q_SIGNALS:
    // After every refresh, also when nothing changed.
    void refreshed();

private:
    void refresh();

    ClipboardStore *m_store;
    ClipboardPageFilter *m_filter;
    bool m_favoritesOnly;
    QList<ClipboardItem> m_items;
};
