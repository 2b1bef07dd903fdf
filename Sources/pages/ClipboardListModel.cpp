/*
 * Keeps its own list of the store's filtered entries and hands views their title and description
 * strings. A change in the store or the filter leads to the same full query, wrapped in a model
 * reset and followed by a signal. A row number holds only until the next reset; an id is what
 * finds an entry again afterwards.
 */
#include "ClipboardListModel.h"

#include "ClipboardPageFilter.h"
#include "ClipboardRow.h"
#include "ClipboardStore.h"
#include "RelativeTime.h"
#include "TextLines.h"

ClipboardListModel::ClipboardListModel(ClipboardStore *store, ClipboardPageFilter *filter, bool favoritesOnly,
                                       QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_filter(filter), m_favoritesOnly(favoritesOnly)
{
    connect(m_store, &ClipboardStore::itemsChanged, this, &ClipboardListModel::refresh);
    connect(m_filter, &ClipboardPageFilter::categoryChanged, this, &ClipboardListModel::refresh);
    connect(m_filter, &ClipboardPageFilter::searchChanged, this, &ClipboardListModel::refresh);
    // The first fill needs no reset: no view can be attached during construction.
    m_items = m_store->filteredItems(m_filter->category(), m_filter->search(), m_favoritesOnly);
}

void ClipboardListModel::refresh()
{
    beginResetModel();
    m_items = m_store->filteredItems(m_filter->category(), m_filter->search(), m_favoritesOnly);
    endResetModel();
    // Sent after the reset has ended, so listeners already read the new row count.
    Q_EMIT refreshed();
}

int ClipboardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

int ClipboardListModel::rowOf(const QUuid &id) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id() == id)
            return row;
    }
    return -1;
}

QVariant ClipboardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ClipboardItem &entry = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ClipboardRow::displayTitle(entry);
    case Qt::AccessibleDescriptionRole:
        return QString(QStringLiteral("来源：") + TextLines::prefix(entry.source()) + QStringLiteral("，")
                       + legacyRelativeTime(entry.createdAt()) + (entry.favorite() ? QStringLiteral("，已收藏") : QString())
                       + (entry.pinned() ? QStringLiteral("，已置顶") : QString()));
    default:
        return {};
    }
}
