#include "config/KeychainStore.h"

#include "platform/OrvLog.h"

// GLib's headers use `signals` as an identifier; Qt keywords are off project-wide.
#include <libsecret/secret.h>

#include <memory>

namespace orv {

namespace {

const SecretSchema *genericPasswordSchema()
{
    // Matched by attributes only, like other generic-password tools (secret-tool).
    static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct Attributes {
    QByteArray service;
    QByteArray account;
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> table{
        g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref};

    Attributes(const QString &s, const QString &a) : service(s.toUtf8()), account(a.toUtf8())
    {
        g_hash_table_insert(table.get(), const_cast<char *>("service"), service.data());
        g_hash_table_insert(table.get(), const_cast<char *>("account"), account.data());
    }
};

struct ErrorDeleter {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// The keyring's failures, mapped onto the status vocabulary the rest of the
// application (and its user texts) speaks.
SecretStoreError mapError(const GError *error, const QString &key)
{
    int status = -26276; // internal error
    if (error->domain == secret_error_get_quark() && error->code == SECRET_ERROR_IS_LOCKED)
        status = SecretStoreError::kInteractionNotAllowed;
    else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        status = SecretStoreError::kUserCanceled;
    else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        status = -25291; // no keyring available
    return SecretStoreError::keychain(status, key, QString::fromUtf8(error->message));
}

} // namespace

SecretResult KeychainStore::setItem(const QString &key, const QString &value)
{
    const QByteArray data = value.toUtf8();
    if (QString::fromUtf8(data) != value) {
        qCWarning(OrvLog::config, "Keychain set failed for %s: encoding", qUtf8Printable(key));
        return std::unexpected(SecretStoreError::encoding(key));
    }
    Attributes attributes(m_service, key);
    const QByteArray label = (m_service + QStringLiteral(" (") + key + u')').toUtf8();
    SecretValue *secret = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *raw = nullptr;
    // Storing over the same attributes replaces the existing item.
    secret_password_storev_binary_sync(genericPasswordSchema(), attributes.table.get(), SECRET_COLLECTION_DEFAULT,
                                       label.constData(), secret, nullptr, &raw);
    secret_value_unref(secret);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(error.get(), key);
        qCWarning(OrvLog::config, "Keychain set failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    return {};
}

SecretResult KeychainStore::deleteItem(const QString &key)
{
    Attributes attributes(m_service, key);
    GError *raw = nullptr;
    secret_password_clearv_sync(genericPasswordSchema(), attributes.table.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(error.get(), key);
        qCWarning(OrvLog::config, "Keychain delete failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    return {}; // removing a missing item is success
}

std::expected<std::optional<QString>, SecretStoreError> KeychainStore::getItem(const QString &key)
{
    Attributes attributes(m_service, key);
    GError *raw = nullptr;
    SecretValue *secret = secret_password_lookupv_binary_sync(genericPasswordSchema(), attributes.table.get(),
                                                              nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(error.get(), key);
        qCWarning(OrvLog::config, "Keychain get failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    if (!secret)
        return std::optional<QString>{};
    gsize length = 0;
    const gchar *bytes = secret_value_get(secret, &length);
    const QByteArray data(bytes, qsizetype(length));
    secret_value_unref(secret);
    const QString text = QString::fromUtf8(data);
    if (text.toUtf8() != data) {
        qCWarning(OrvLog::config, "Keychain get failed for %s: decoding", qUtf8Printable(key));
        return std::unexpected(SecretStoreError::encoding(key));
    }
    return std::optional<QString>(text);
}

SecretState KeychainStore::state(const QString &key)
{
    auto item = getItem(key);
    if (!item)
        return SecretState::unreadable(item.error());
    if (!item->has_value())
        return SecretState::missing();
    return SecretState::present(**item);
}

} // namespace orv
