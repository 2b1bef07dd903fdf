/*
 * Maps each section to its title and symbol name, and a title back to its section. The way back
 * compares the text with the title of each section in allSidebarSections(), so titles must differ
 * from one another.
 */
#include "SidebarSection.h"

QString rawValue(SidebarSection section)
{
    // Without a default label, compilers can warn when a new enumerator has no case.
    switch (section) {
    case SidebarSection::clipboard:
        return QStringLiteral("剪贴板");
    case SidebarSection::team:
        return QStringLiteral("团队");
    case SidebarSection::questionAnswers:
        return QStringLiteral("问答");
    case SidebarSection::calculator:
        return QStringLiteral("计算机");
    case SidebarSection::downloads:
        return QStringLiteral("下载");
    case SidebarSection::favorites:
        return QStringLiteral("收藏");
    }
    // Reached only by a value that is no enumerator, such as a cast integer; the result is a null
    // string.
    return {};
}

QString id(SidebarSection section)
{
    return rawValue(section);
}

QString icon(SidebarSection section)
{
    switch (section) {
    case SidebarSection::clipboard:
        return QStringLiteral("doc.on.clipboard");
    case SidebarSection::team:
        return QStringLiteral("person.3.fill");
    case SidebarSection::questionAnswers:
        return QStringLiteral("questionmark.bubble");
    case SidebarSection::calculator:
        return QStringLiteral("calculator");
    case SidebarSection::downloads:
        return QStringLiteral("arrow.down.circle.fill");
    case SidebarSection::favorites:
        return QStringLiteral("star.fill");
    }
    return {};
}

QList<SidebarSection> allSidebarSections()
{
    // Kept by hand: a section left out here cannot be found by its title.
    return {SidebarSection::clipboard, SidebarSection::team,      SidebarSection::questionAnswers,
            SidebarSection::calculator, SidebarSection::downloads, SidebarSection::favorites};
}

std::optional<SidebarSection> sidebarSectionFromRawValue(const QString &text)
{
    // Empty text finds nothing, as no listed title is empty.
    for (SidebarSection s : allSidebarSections()) {
        if (rawValue(s) == text)
            return s;
    }
    return std::nullopt;
}
