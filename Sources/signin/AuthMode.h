#pragma once

#include "CaptionedEnum.h"

#include <QList>
#include <QString>
#include <optional>

// The sign-in screen's tab. The raw value is the tab's caption.
enum class AuthMode { login, registerAccount };

inline QString rawValue(AuthMode mode)
{
    return mode == AuthMode::login ? QStringLiteral("登录") : QStringLiteral("注册");
}

inline QList<AuthMode> allAuthModes()
{
    return {AuthMode::login, AuthMode::registerAccount};
}

inline std::optional<AuthMode> authModeFromRawValue(const QString &caption)
{
    return fromCaption(caption, allAuthModes());
}
