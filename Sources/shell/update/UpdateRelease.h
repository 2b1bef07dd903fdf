#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <optional>

// One release as the manifest describes it.
struct UpdateRelease
{
    QString version; // as the manifest spells it
    QUrl downloadURL;
    std::optional<QString> notes;

    const QString &id() const { return version; }
    friend bool operator==(const UpdateRelease &, const UpdateRelease &) = default;
};

Q_DECLARE_METATYPE(UpdateRelease)
