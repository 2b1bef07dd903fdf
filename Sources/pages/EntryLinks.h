#pragma once

#include "ClipboardItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The two addresses a history entry can open in the browser: its own link,
// and a web search for its text.
namespace EntryLinks {

// The public search engine whose query page ("/s", key "wd") is opened.
inline constexpr char webSearchHost[] = "www.baidu.com";

// A link entry's text as a link to open: only when it parses as it stands
// and is a web address (http, https or ftp with a host). Entries come from
// other programs and from the cloud, so nothing else is handed to the desktop.
std::optional<QUrl> openableLink(const ClipboardItem &item);

// The text as one query value: letters, digits and - . _ ~ ! $ ' ( ) * , ; : / ? @
// stay; every other character becomes %XX per UTF-8 byte ("+" is %2B).
QByteArray encodeQueryValue(const QString &text);

// https://<host>/s?wd=<encoded text>.
QUrl webSearchUrl(const QString &text);

} // namespace EntryLinks
