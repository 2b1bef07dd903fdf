#pragma once

#include <QList>
#include <QString>
#include <optional>

// The case of an enumeration whose raw value (its caption) is `caption`,
// among `cases`; none for any other text.
template<class Enum>
std::optional<Enum> fromCaption(const QString &caption, const QList<Enum> &cases)
{
    for (Enum value : cases) {
        if (rawValue(value) == caption)
            return value;
    }
    return std::nullopt;
}
