/*
 * Gives each settings section its texts and symbol name, and fixes the order in which the sections
 * are listed. A new section needs an entry in the list and a case in each switch.
 */
#include "SettingsSection.h"

// The settings page uses this order for its sidebar rows and for its stack indexes alike.
QList<SettingsSection> allSettingsSections()
{
    return {SettingsSection::account, SettingsSection::save, SettingsSection::download, SettingsSection::hidden,
            SettingsSection::update};
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// missing case. The empty string after it is reached only by a value outside the enumeration.
QString rawValue(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("账号");
    case SettingsSection::save:
        return QStringLiteral("保存");
    case SettingsSection::download:
        return QStringLiteral("下载");
    case SettingsSection::hidden:
        return QStringLiteral("隐藏");
    case SettingsSection::update:
        return QStringLiteral("更新");
    }
    return {};
}

// Inverts rawValue() by trying each section in turn, so the two cannot disagree: "下载" gives
// download. The match is exact, and an empty or unknown text gives nullopt.
std::optional<SettingsSection> settingsSectionFromRawValue(const QString &text)
{
    for (SettingsSection section : allSettingsSections()) {
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

// The names are symbol names, which the sidebar row hands to SymbolIcon for drawing.
QString icon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("person.crop.circle");
    case SettingsSection::save:
        return QStringLiteral("tray.and.arrow.down");
    case SettingsSection::download:
        return QStringLiteral("arrow.down.circle");
    case SettingsSection::hidden:
        return QStringLiteral("eye.slash");
    case SettingsSection::update:
        return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return {};
}

QString subtitle(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("查看当前账号和退出登录");
    case SettingsSection::save:
        return QStringLiteral("选择需要保存到剪贴板历史的内容");
    case SettingsSection::download:
        return QStringLiteral("设置下载位置和登录浏览器");
    case SettingsSection::hidden:
        return QStringLiteral("设置窗口收缩和显示方式");
    case SettingsSection::update:
        return QStringLiteral("检查并安装Mirelo最新版本");
    }
    return {};
}
