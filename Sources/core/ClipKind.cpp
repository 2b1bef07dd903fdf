/*
 * Gives each entry kind a fixed key, a caption and a symbol name, and turns a key back into its
 * kind by comparing it with those of the listed kinds.
 */
#include "ClipKind.h"

// `clipKindFromRawValue` compares with these texts, so changing one makes keys stored earlier
// unreadable.
QString rawValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text");
    case ClipKind::image:
        return QStringLiteral("image");
    case ClipKind::url:
        return QStringLiteral("url");
    }
    return {};
}

QString title(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("文本");
    case ClipKind::image:
        return QStringLiteral("图片");
    case ClipKind::url:
        return QStringLiteral("网址");
    }
    return {};
}

QString icon(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("doc.text");
    case ClipKind::image:
        return QStringLiteral("photo");
    case ClipKind::url:
        return QStringLiteral("link");
    }
    return {};
}

QList<ClipKind> allClipKinds()
{
    return {ClipKind::text, ClipKind::image, ClipKind::url};
}

// The comparison is case-sensitive: "Text" gives nullopt.
std::optional<ClipKind> clipKindFromRawValue(const QString &text)
{
    for (ClipKind k : allClipKinds()) {
        if (rawValue(k) == text)
            return k;
    }
    return std::nullopt;
}
