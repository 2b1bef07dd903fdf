#pragma once

#include "Workspace.h"

#include <QHash>

// Workspace for store tests: set the frontmost application and the
// installed names directly; activate() also announces the activation.
class FakeWorkspace : public Workspace
{
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    std::optional<QString> applicationName(const QString &bundleIdentifier) override
    {
        const auto it = installed.constFind(bundleIdentifier);
        if (it == installed.cend())
            return std::nullopt;
        return *it;
    }

    void activate(const RunningApplication &application)
    {
        frontmost = application;
        Q_EMIT applicationActivated(application);
    }

    std::optional<RunningApplication> frontmost;
    QHash<QString, QString> installed; // bundle identifier -> display name
};
