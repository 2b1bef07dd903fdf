#pragma once

#include "CaptionedEnum.h"

#include <QList>
#include <QString>
#include <optional>

// The credential the login form asks for. The raw value is the method tab's caption.
enum class LoginMethod { smsCode, password };

inline QString rawValue(LoginMethod method)
{
    return method == LoginMethod::smsCode ? QStringLiteral("验证码登录") : QStringLiteral("密码登录");
}

inline QList<LoginMethod> allLoginMethods()
{
    return {LoginMethod::smsCode, LoginMethod::password};
}

inline std::optional<LoginMethod> loginMethodFromRawValue(const QString &caption)
{
    return fromCaption(caption, allLoginMethods());
}
