#pragma once

#include <QString>

// An answer of the cloud service that is not a success: either a failure
// status carrying the server's error code, or no HTTP answer at all.
class AuthError
{
public:
    enum class Kind { Server, InvalidResponse };

    // `code` is the server's error code; "server_error" when the body named none.
    static AuthError server(const QString &code);
    static AuthError invalidResponse();

    Kind kind() const { return m_kind; }
    // The server's code ("" for InvalidResponse).
    QString code() const { return m_code; }
    // The user-facing text, always present.
    QString errorDescription() const;

    // The text for a server code: exact, case-sensitive match, else the generic text.
    static QString descriptionForCode(const QString &code);

    friend bool operator==(const AuthError &a, const AuthError &b)
    {
        return a.m_kind == b.m_kind && a.m_code == b.m_code;
    }

private:
    AuthError(Kind kind, const QString &code) : m_kind(kind), m_code(code) {}
    Kind m_kind;
    QString m_code;
};
