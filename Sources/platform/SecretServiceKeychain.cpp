/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls, so each call
 * holds up its thread until the service answers. An item is addressed by a service and account
 * pair turned into UTF-8, and all three operations use the same schema, so what one stores the
 * others find. Storing clears the matching items first and then adds a single new one. Errors are
 * freed here and reach the caller only as an empty result or false.
 */
#include "SecretServiceKeychain.h"

#include <libsecret/secret.h>

namespace {

// Items are matched by their attributes only, so an item stored by
// `secret-tool store ... service S account A` is found as well.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.mirelo.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Owns the UTF-8 bytes, so the pointers passed to libsecret stay valid for the whole call.
struct Attributes
{
    QByteArray service;
    QByteArray account;
    Attributes(const QString &s, const QString &a) : service(s.toUtf8()), account(a.toUtf8()) {}
};

} // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString &service, const QString &account)
{
    const Attributes attrs(service, account);
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error,
                                                            "service", attrs.service.constData(),
                                                            "account", attrs.account.constData(),
                                                            nullptr);
    if (error) {
        g_error_free(error);
        if (value)
            secret_value_unref(value);
        return std::nullopt;
    }
    // No error and no value means that no item matched; the caller gets the same empty result as
    // for a failure.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    // Copied by length, so zero bytes inside the secret survive, and before the unref that may
    // free the data.
    QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return bytes;
}

bool SecretServiceKeychain::write(const QString &service, const QString &account, const QByteArray &secret)
{
    // The result is ignored: only the store below decides what is returned.
    remove(service, account);
    const Attributes attrs(service, account);
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    const QByteArray label = (service + QLatin1Char('/') + account).toUtf8();
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                          label.constData(), value, nullptr, &error,
                                                          "service", attrs.service.constData(),
                                                          "account", attrs.account.constData(),
                                                          nullptr);
    secret_value_unref(value);
    if (error) {
        g_error_free(error);
        return false;
    }
    return ok;
}

bool SecretServiceKeychain::remove(const QString &service, const QString &account)
{
    const Attributes attrs(service, account);
    GError *error = nullptr;
    // Clears every matching item, so a duplicate left by another tool goes too.
    secret_password_clear_sync(schema(), nullptr, &error,
                               "service", attrs.service.constData(),
                               "account", attrs.account.constData(),
                               nullptr);
    // Only an error counts as failure. The call's own result is false when nothing matched, so
    // removing an absent item still returns true.
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}
