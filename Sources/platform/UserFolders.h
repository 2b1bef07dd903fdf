#pragma once

#include <QByteArray>

// The user's own folders as the desktop names them, by the bytes of their
// paths: a folder named in another encoding than UTF-8 (or under a home
// folder so named) is still the one named, which a QString would not keep.
namespace UserFolders {

// The home folder: $HOME, else the account's.
QByteArray home();

// The Downloads folder: XDG_DOWNLOAD_DIR of user-dirs.dirs (in
// $XDG_CONFIG_HOME, else ~/.config), else "Downloads" in the home folder,
// which is also what a Downloads folder set to the home folder itself
// means. Absolute, without "." or ".." parts and without a trailing slash.
QByteArray downloads();

// The folders QStandardPaths names for the user's data, settings and
// cache, before it adds a program's own name: $XDG_DATA_HOME,
// $XDG_CONFIG_HOME, $XDG_CACHE_HOME when set, else .local/share, .config,
// .cache in $HOME (in "/" without one). Its texts stand for these bytes.
QByteArray dataHome();
QByteArray configHome();
QByteArray cacheHome();

} // namespace UserFolders
