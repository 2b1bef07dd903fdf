#pragma once

#include "AppEnvironment.h"

#include <QWidget>
#include <optional>

class ClipboardPageFilter;
class QLineEdit;
class QListWidget;

// The history page (clipboard and favourites). For now a plain list with
// the shared search text; a click on a row copies the entry back.
class ClipboardPage : public QWidget
{
    Q_OBJECT
public:
    // `filter` holds the two-way bindings of the category and the search
    // text, owned by the caller so both outlive the page.
    ClipboardPage(const AppEnvironment &env, ClipboardPageFilter *filter, bool favoritesOnly = false,
                  const std::optional<QString> &pageTitle = std::nullopt, QWidget *parent = nullptr);

    QString pageTitle() const { return m_title; }
    bool favoritesOnly() const { return m_favoritesOnly; }

private:
    void refresh();

    AppEnvironment m_env;
    ClipboardPageFilter *m_filter;
    bool m_favoritesOnly;
    QString m_title;
    QLineEdit *m_search;
    QListWidget *m_list;
};
