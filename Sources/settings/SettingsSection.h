#pragma once

#include <QList>
#include <QString>
#include <optional>

// The sections of the settings sheet, in sidebar order. The raw value is the
// title shown in the sidebar and the detail header.
enum class SettingsSection { account, save, download, hidden, update };

QList<SettingsSection> allSettingsSections();
QString rawValue(SettingsSection section);
std::optional<SettingsSection> settingsSectionFromRawValue(const QString &rawValue);
QString icon(SettingsSection section);
QString subtitle(SettingsSection section);
