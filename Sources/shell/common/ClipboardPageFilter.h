#pragma once

#include "ClipCategory.h"

#include <QObject>
#include <QString>

// The category chip and search text shared by the clipboard and favourites
// pages. The root view owns it, so both outlive every page; a page reads and
// writes it as two-way bindings.
class ClipboardPageFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClipCategory category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)

public:
    using QObject::QObject;

    ClipCategory category() const { return m_category; }
    void setCategory(ClipCategory category)
    {
        m_category = category;
        Q_EMIT categoryChanged();
    }
    QString search() const { return m_search; }
    void setSearch(const QString &search)
    {
        m_search = search;
        Q_EMIT searchChanged();
    }

Q_SIGNALS:
    void categoryChanged();
    void searchChanged();

private:
    ClipCategory m_category = ClipCategory::all;
    QString m_search;
};
