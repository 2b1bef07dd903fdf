#pragma once

#include <QIcon>

// The application's icon: the clipboard symbol in white on a mint tile, at
// the usual sizes.
namespace ApplicationIcon {
QIcon icon();
}
