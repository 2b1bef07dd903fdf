#pragma once

#include "UpdateRelease.h"

#include <QByteArray>
#include <QString>
#include <variant>

// Reads the release manifest: a JSON object with "version", the package
// address in "downloadURL" (or "download_url" when that is absent or null)
// and optional "notes"; other keys are ignored.
namespace UpdateManifest {

struct Error
{
    QString message; // shown to the user after "检查更新失败："
    QString detail;  // what exactly was wrong, for debugging
};

std::variant<UpdateRelease, Error> parse(const QByteArray &json);

}
