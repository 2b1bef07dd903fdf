#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// The page selector of the window. The raw value is also the visible title
// and the identity; it is never stored or sent anywhere.
enum class SidebarSection { clipboard, team, questionAnswers, calculator, downloads, favorites };

QString rawValue(SidebarSection section);
QString id(SidebarSection section); // equal to rawValue
QString icon(SidebarSection section); // symbol name
QList<SidebarSection> allSidebarSections();
// Exact match of the raw value, else nullopt.
std::optional<SidebarSection> sidebarSectionFromRawValue(const QString &rawValue);

Q_DECLARE_METATYPE(SidebarSection)
