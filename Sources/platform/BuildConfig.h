#pragma once

#include <QString>

// Values fixed when the program is built (see the top-level CMakeLists.txt).
namespace BuildConfig {
QString bundleId();
QString apiBaseUrl();
// Empty when the build names no manifest.
QString updateManifestUrl();
// Empty when the build carries no version.
QString shortVersion();
// Where the application's own helper programs are installed, relative to
// the folder of its installed executable ("../libexec/mirelo").
QString installedHelpersFromBin();
}
