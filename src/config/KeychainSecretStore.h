#pragma once
// The shared secret store of the application (API keys, the sudo password): the keyring
// items of the service "com.vorda.orvoperator". Creating the shared instance first moves
// the legacy secrets file into the keyring, once per process.
#include "config/KeychainStore.h"
#include "config/SecretMigrator.h"

namespace orv {

class KeychainSecretStore : public SecretStoring {
public:
    static constexpr char kService[] = "com.vorda.orvoperator";

    // Over the base folder's secrets.dat and the scrambling key setting.
    static KeychainSecretStore &shared();

    // Runs `migrator` (when given) into the store's service.
    KeychainSecretStore(const QString &service, const std::optional<SecretMigrator> &migrator);

    SecretMigrator::Outcome migrationOutcome() const { return m_migrationOutcome; }

    SecretState state(const QString &key) override { return m_keychain.state(key); }
    SecretResult set(const QString &value, const QString &key) override { return m_keychain.set(value, key); }
    SecretResult remove(const QString &key) override { return m_keychain.remove(key); }

private:
    KeychainStore m_keychain;
    SecretMigrator::Outcome m_migrationOutcome;
};

} // namespace orv
