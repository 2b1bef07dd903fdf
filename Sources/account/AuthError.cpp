/*
 * Builds the two kinds of service error and gives each the text shown to the user. An invalid
 * response has one fixed text; a server error keeps its code, and the text is looked up whenever
 * it is asked for.
 */
#include "AuthError.h"

#include <QHash>

AuthError AuthError::server(const QString &code)
{
    return AuthError(Kind::Server, code);
}

AuthError AuthError::invalidResponse()
{
    return AuthError(Kind::InvalidResponse, QString());
}

QString AuthError::errorDescription() const
{
    // Tested first because this kind has an empty code, which the lookup would answer with the
    // generic text.
    if (m_kind == Kind::InvalidResponse)
        return QStringLiteral("云端返回了无效响应，请稍后重试。");
    return descriptionForCode(m_code);
}

QString AuthError::descriptionForCode(const QString &code)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("phone_already_registered"), QStringLiteral("该手机号已经注册，请直接登录。")},
        {QStringLiteral("email_already_registered"), QStringLiteral("该邮箱已经绑定其他账号。")},
        {QStringLiteral("invalid_credentials"), QStringLiteral("手机号、验证码或密码错误。")},
        {QStringLiteral("invalid_registration"), QStringLiteral("请检查手机号、验证码和密码格式。")},
        {QStringLiteral("password_mismatch"), QStringLiteral("两次输入的密码不一致。")},
        {QStringLiteral("invalid_phone"), QStringLiteral("请输入有效的手机号。")},
        {QStringLiteral("sms_cooldown"), QStringLiteral("验证码发送过于频繁，请稍后再试。")},
        {QStringLiteral("sms_code_invalid"), QStringLiteral("短信验证码错误。")},
        {QStringLiteral("sms_code_expired"), QStringLiteral("短信验证码已过期，请重新获取。")},
        {QStringLiteral("sms_not_configured"), QStringLiteral("短信服务尚未配置，请联系管理员。")},
        {QStringLiteral("sms_send_failed"), QStringLiteral("短信发送失败，请稍后再试。")},
        {QStringLiteral("unauthorized"), QStringLiteral("登录状态已失效，请重新登录。")},
    };
    // A code not in the table, such as the "server_error" used when a body names none, ends here.
    return texts.value(code, QStringLiteral("云端操作失败，请稍后重试。"));
}
