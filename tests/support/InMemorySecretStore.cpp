/*
 * Answers secret reads and writes from a hash, looking at the failing-key sets first, so a key
 * listed there gives an error whether or not it holds a value.
 */
#include "support/InMemorySecretStore.h"

namespace orv::test {

SecretState InMemorySecretStore::state(const QString &key)
{
    if (failingReads.contains(key))
        return SecretState::unreadable(SecretStoreError::keychain(-25293, key));
    auto it = items.constFind(key);
    return it == items.cend() ? SecretState::missing() : SecretState::present(*it);
}

SecretResult InMemorySecretStore::set(const QString &value, const QString &key)
{
    // Counted before the failure check, so a refused write raises the count too.
    ++writeCount;
    if (failingWrites.contains(key))
        return std::unexpected(SecretStoreError::keychain(-25293, key));
    items.insert(key, value);
    return {};
}

SecretResult InMemorySecretStore::remove(const QString &key)
{
    ++writeCount;
    if (failingWrites.contains(key))
        return std::unexpected(SecretStoreError::keychain(-25293, key));
    items.remove(key);
    return {};
}

} // namespace orv::test
