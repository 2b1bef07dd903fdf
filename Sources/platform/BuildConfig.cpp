/*
 * Hands out the build's settings as QStrings; each macro must expand to a string literal, since
 * QStringLiteral accepts nothing else.
 */
#include "BuildConfig.h"

namespace BuildConfig {
QString bundleId() { return QStringLiteral(MIRELO_BUNDLE_ID); }
QString apiBaseUrl() { return QStringLiteral(MIRELO_API_BASE_URL); }
QString updateManifestUrl() { return QStringLiteral(MIRELO_UPDATE_MANIFEST_URL); }
QString shortVersion() { return QStringLiteral(MIRELO_SHORT_VERSION); }
QString installedHelpersFromBin() { return QStringLiteral(MIRELO_HELPERS_FROM_BIN); }
}
