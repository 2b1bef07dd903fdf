#pragma once

#include <QString>
#include <QUrl>

// Where a downloaded package may go and what it may be. The version and the
// address come from the network, so neither may steer the file elsewhere or
// make it something the desktop would run.
namespace UpdatePackage {

// http or https with a host.
bool isWebUrl(const QUrl &url);

// The version reduced to letters, digits, ".", "_" and "-" (anything else
// becomes "_"), at most 64 characters, never empty, "." or "..".
QString safeVersion(const QString &version);

// The package type named by the address's last path segment, lower case:
// one of deb, rpm, zip, tar.gz, tgz, tar.xz, dmg, pkg; "deb" when the
// segment has no extension. Empty for any other type.
QString extensionFor(const QUrl &downloadUrl);

// "Mirelo-更新-<safe version>.<extension>"
QString fileName(const QString &version, const QString &extension);

}
