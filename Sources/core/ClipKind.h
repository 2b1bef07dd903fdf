#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// The kind of a history entry. The raw value is what files and the cloud
// hold; the title is what the interface shows.
enum class ClipKind { text, image, url };

QString rawValue(ClipKind kind); // "text", "image", "url"
QString title(ClipKind kind);
QString icon(ClipKind kind); // symbol name
QList<ClipKind> allClipKinds();
// Exact match of the raw value, else nullopt.
std::optional<ClipKind> clipKindFromRawValue(const QString &rawValue);

Q_DECLARE_METATYPE(ClipKind)
