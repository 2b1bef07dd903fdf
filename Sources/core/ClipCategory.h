#pragma once

#include "ClipKind.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// The filter chips of the history page. The raw value is the chip caption
// and the identity; never stored or sent anywhere.
enum class ClipCategory { all, text, image, url };

QString rawValue(ClipCategory category);
QString id(ClipCategory category); // equal to rawValue
QList<ClipCategory> allClipCategories();
// Exact match of the raw value, else nullopt.
std::optional<ClipCategory> clipCategoryFromRawValue(const QString &rawValue);
// Whether an entry of this kind belongs to the category.
bool matches(ClipCategory category, ClipKind kind);

Q_DECLARE_METATYPE(ClipCategory)
