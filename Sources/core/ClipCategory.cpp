/*
 * Gives each history filter its caption, finds a filter by that caption and decides which entry
 * kinds it shows. The lookup returns the first listed match, so captions must stay distinct.
 */
#include "ClipCategory.h"

QString rawValue(ClipCategory category)
{
    switch (category) {
    case ClipCategory::all:
        return QStringLiteral("全部");
    case ClipCategory::text:
        return QStringLiteral("文本");
    case ClipCategory::image:
        return QStringLiteral("图片");
    case ClipCategory::url:
        return QStringLiteral("网址");
    }
    return {};
}

QString id(ClipCategory category)
{
    return rawValue(category);
}

QList<ClipCategory> allClipCategories()
{
    return {ClipCategory::all, ClipCategory::text, ClipCategory::image, ClipCategory::url};
}

// Searches the list above, so a category missing there is not found even if `rawValue` names it.
std::optional<ClipCategory> clipCategoryFromRawValue(const QString &text)
{
    for (ClipCategory c : allClipCategories()) {
        if (rawValue(c) == text)
            return c;
    }
    return std::nullopt;
}

// `all` accepts every kind; each other category accepts exactly one.
bool matches(ClipCategory category, ClipKind kind)
{
    switch (category) {
    case ClipCategory::all:
        return true;
    case ClipCategory::text:
        return kind == ClipKind::text;
    case ClipCategory::image:
        return kind == ClipKind::image;
    case ClipCategory::url:
        return kind == ClipKind::url;
    }
    return false;
}
