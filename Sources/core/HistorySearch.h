#pragma once

#include <QString>

// The history search: a field matches when its search form (lower case
// without locale, in composed form, so canonically equivalent texts compare
// equal) contains the query's.
namespace HistorySearch {

QString searchForm(const QString &text);

// searchForm(field).contains(query), for a query already in search form.
// A field of multi-megabyte text made of plain characters (what logs, code
// and Chinese prose are) is searched in place, without making its form.
bool matches(const QString &field, const QString &query);

} // namespace HistorySearch
