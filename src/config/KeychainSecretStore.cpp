/*
 * Moves secrets from a legacy file into the keyring while the store is being constructed, so the
 * migration has run before a caller can ask for a key.
 */
#include "config/KeychainSecretStore.h"

#include "config/OrvPersistence.h"

namespace orv {

namespace {

SecretMigrator legacyMigrator(const OrvPersistence &persistence)
{
    QByteArray key = SecretMigrator::defaultLegacyKey();
    if (auto hex = persistence.getConfig(QString::fromLatin1(SecretMigrator::kLegacyKeySetting))) {
        const QByteArray decoded = QByteArray::fromHex(hex->toLatin1());
        // fromHex() skips invalid characters instead of failing, so the length is the check: 24
        // hex digits give 12 bytes, and any other size keeps the default key.
        if (decoded.size() == 12)
            key = decoded;
    }
    return SecretMigrator(SecretMigrator::defaultFileURL(persistence.baseDirectory()), key);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const OrvPersistence &persistence)
    : KeychainSecretStore(QString::fromLatin1(kService), legacyMigrator(persistence))
{
}

KeychainSecretStore::KeychainSecretStore(const QString &service, const std::optional<SecretMigrator> &migrator)
    : m_keychain(service)
{
    if (migrator) {
        KeychainStore target(service);
        m_migrationOutcome = migrator->migrate(target);
    }
}

} // namespace orv
