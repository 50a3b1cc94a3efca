#include "config/KeychainStore.h"

#include "platform/OrvLog.h"
#include "platform/SharedLibrary.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QMap>

// GLib's headers use `signals` as an identifier; Qt keywords are off project-wide.
#include <libsecret/secret.h>

#include <memory>

#include <dlfcn.h>

namespace orv {

namespace {

// The keyring library (and the GIO, GObject and D-Bus code it brings) is loaded on the
// first call, not at start: most starts never touch a secret before the first frame.
struct SecretLibrary {
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_password_storev_binary_sync) store = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&secret_password_lookupv_binary_sync) lookup = nullptr;
    decltype(&secret_error_get_quark) secretErrorQuark = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&g_dbus_error_quark) dbusErrorQuark = nullptr;

    static const SecretLibrary *get()
    {
        static const SecretLibrary *loaded = [] () -> const SecretLibrary * {
            void *handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                qCWarning(OrvLog::config, "Keyring library not loaded: %s", ::dlerror());
                return nullptr;
            }
            static SecretLibrary library;
            const auto resolve = [handle](auto &function, const char *name) {
                return SharedLibrary::bind(handle, function, name);
            };
            if (!resolve(library.valueNew, "secret_value_new") || !resolve(library.valueUnref, "secret_value_unref")
                || !resolve(library.valueGet, "secret_value_get")
                || !resolve(library.store, "secret_password_storev_binary_sync")
                || !resolve(library.clear, "secret_password_clearv_sync")
                || !resolve(library.lookup, "secret_password_lookupv_binary_sync")
                || !resolve(library.secretErrorQuark, "secret_error_get_quark")
                || !resolve(library.ioErrorQuark, "g_io_error_quark")
                || !resolve(library.dbusErrorQuark, "g_dbus_error_quark")) {
                qCWarning(OrvLog::config, "Keyring library incomplete");
                return nullptr;
            }
            return &library;
        }();
        return loaded;
    }
};

constexpr int kNoKeyring = -25291;

SecretStoreError noLibrary(const QString &key)
{
    return SecretStoreError::keychain(kNoKeyring, key, QStringLiteral("libsecret-1.so.0 not loaded"));
}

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
SecretStoreError mapError(const SecretLibrary &lib, const GError *error, const QString &key)
{
    int status = -26276; // internal error
    if (error->domain == lib.secretErrorQuark() && error->code == SECRET_ERROR_IS_LOCKED)
        status = SecretStoreError::kInteractionNotAllowed;
    else if (error->domain == lib.ioErrorQuark() && error->code == G_IO_ERROR_CANCELLED)
        status = SecretStoreError::kUserCanceled;
    else if (error->domain == lib.dbusErrorQuark() || error->domain == lib.ioErrorQuark())
        status = kNoKeyring;
    return SecretStoreError::keychain(status, key, QString::fromUtf8(error->message));
}

using AttributeMap = QMap<QString, QString>;

// What the Secret Service answers without the keyring library, over the bus connection
// Qt already holds: no item under these attributes, or no keyring on the bus. Loading
// libsecret brings GIO, GObject, libgcrypt and libmount (about 4 MB) into a process that
// usually holds no key; it is loaded only when an item exists, for its value (and the
// unlock prompt of a locked one). Nothing when the bus gives no clear answer: then
// libsecret decides, as it would have alone.
std::optional<SecretState> answerWithoutLibrary(const QString &service, const QString &key)
{
    // libsecret may be told to keep its items in a file instead (or does so by itself
    // inside a sandbox); the bus knows nothing of those.
    if (!qEnvironmentVariableIsEmpty("SECRET_BACKEND") || QFileInfo::exists(QStringLiteral("/.flatpak-info")))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    static const QMetaType registered = qDBusRegisterMetaType<AttributeMap>();
    (void)registered;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The same attributes libsecret matches with the generic schema (no schema name).
    call << QVariant::fromValue(AttributeMap{{QStringLiteral("service"), service}, {QStringLiteral("account"), key}});
    const QDBusMessage reply = bus.call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        // No keyring on this bus, not even one to activate: what libsecret reports too.
        if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner") {
            const SecretStoreError e = SecretStoreError::keychain(
                kNoKeyring, key, QStringLiteral("GDBus.Error:") + name + QStringLiteral(": ") + reply.errorMessage());
            qCWarning(OrvLog::config, "Keychain get failed for %s: %d", qUtf8Printable(key), e.status);
            return SecretState::unreadable(e);
        }
        return std::nullopt;
    }
    const QList<QVariant> lists = reply.arguments();
    if (lists.size() != 2)
        return std::nullopt;
    for (const QVariant &list : lists) {
        if (!list.canConvert<QDBusArgument>())
            return std::nullopt;
        if (!qdbus_cast<QList<QDBusObjectPath>>(list.value<QDBusArgument>()).isEmpty())
            return std::nullopt; // an item exists, unlocked or locked
    }
    return SecretState::missing();
}

} // namespace

SecretResult KeychainStore::setItem(const QString &key, const QString &value)
{
    const QByteArray data = value.toUtf8();
    if (QString::fromUtf8(data) != value) {
        qCWarning(OrvLog::config, "Keychain set failed for %s: encoding", qUtf8Printable(key));
        return std::unexpected(SecretStoreError::encoding(key));
    }
    const SecretLibrary *lib = SecretLibrary::get();
    if (!lib)
        return std::unexpected(noLibrary(key));
    Attributes attributes(m_service, key);
    const QByteArray label = (m_service + QStringLiteral(" (") + key + u')').toUtf8();
    SecretValue *secret = lib->valueNew(data.constData(), data.size(), "text/plain");
    GError *raw = nullptr;
    // Storing over the same attributes replaces the existing item.
    lib->store(genericPasswordSchema(), attributes.table.get(), SECRET_COLLECTION_DEFAULT, label.constData(), secret,
               nullptr, &raw);
    lib->valueUnref(secret);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(*lib, error.get(), key);
        qCWarning(OrvLog::config, "Keychain set failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    return {};
}

SecretResult KeychainStore::deleteItem(const QString &key)
{
    const SecretLibrary *lib = SecretLibrary::get();
    if (!lib)
        return std::unexpected(noLibrary(key));
    Attributes attributes(m_service, key);
    GError *raw = nullptr;
    lib->clear(genericPasswordSchema(), attributes.table.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(*lib, error.get(), key);
        qCWarning(OrvLog::config, "Keychain delete failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    return {}; // removing a missing item is success
}

std::expected<std::optional<QString>, SecretStoreError> KeychainStore::getItem(const QString &key)
{
    const SecretLibrary *lib = SecretLibrary::get();
    if (!lib)
        return std::unexpected(noLibrary(key));
    Attributes attributes(m_service, key);
    GError *raw = nullptr;
    SecretValue *secret = lib->lookup(genericPasswordSchema(), attributes.table.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        const SecretStoreError e = mapError(*lib, error.get(), key);
        qCWarning(OrvLog::config, "Keychain get failed for %s: %d", qUtf8Printable(key), e.status);
        return std::unexpected(e);
    }
    if (!secret)
        return std::optional<QString>{};
    gsize length = 0;
    const gchar *bytes = lib->valueGet(secret, &length);
    const QByteArray data(bytes, qsizetype(length));
    lib->valueUnref(secret);
    const QString text = QString::fromUtf8(data);
    if (text.toUtf8() != data) {
        qCWarning(OrvLog::config, "Keychain get failed for %s: decoding", qUtf8Printable(key));
        return std::unexpected(SecretStoreError::encoding(key));
    }
    return std::optional<QString>(text);
}

SecretState KeychainStore::state(const QString &key)
{
    if (std::optional<SecretState> answer = answerWithoutLibrary(m_service, key))
        return *answer;
    auto item = getItem(key);
    if (!item)
        return SecretState::unreadable(item.error());
    if (!item->has_value())
        return SecretState::missing();
    return SecretState::present(**item);
}

} // namespace orv
