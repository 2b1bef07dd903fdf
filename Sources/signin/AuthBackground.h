#pragma once

#include <QImage>
#include <QSize>

// The sign-in screen's background: a pale blue top-to-bottom gradient with
// a faint, soft-edged blue disc at the upper right. Rendered once per size.
namespace AuthBackground {
QImage render(const QSize &size, qreal devicePixelRatio = 1.0);
}
