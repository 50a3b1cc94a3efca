/*
 * Keeps the sudo password in memory and passes saves and removals on to the secret store.
 * savePassword() and clear() change the memory copy first and then the store, so their result
 * speaks only of the store. m_lock is held just while the memory copy is read or changed and is
 * released before each store call, so a slow store does not block other threads on it.
 */
#include "terminal/SudoManager.h"

#include "config/KeychainSecretStore.h"
#include "platform/OrvLog.h"

namespace orv {

namespace {
const QString &secretKey()
{
    // Converted once, on the first call; C++ makes this initialisation thread-safe.
    static const QString key = QString::fromUtf16(SudoManager::kSecretKey);
    return key;
}
} // namespace

SudoManager::SudoManager(SecretStoring &secrets) : m_secrets(secrets) {}

std::optional<QString> SudoManager::savedPassword() const
{
    {
        std::lock_guard guard(m_lock);
        if (m_sessionPassword)
            return m_sessionPassword;
    }
    return m_secrets.value(secretKey());
}

SecretResult SudoManager::savePassword(const QString &password)
{
    {
        std::lock_guard guard(m_lock);
        m_sessionPassword = password;
    }
    // Stored untrimmed: blanks at either end belong to a password, and a trimmed copy
    // would fail at sudo after the next start.
    SecretResult result = password.isEmpty() ? m_secrets.remove(secretKey()) : m_secrets.set(password, secretKey());
    if (result)
        qCInfo(OrvLog::config, "Sudo password saved to keychain");
    else
        qCWarning(OrvLog::config, "Sudo password not persisted: %s", qUtf8Printable(result.error().reason()));
    return result;
}

SecretResult SudoManager::clear()
{
    {
        std::lock_guard guard(m_lock);
        m_sessionPassword.reset();
    }
    SecretResult result = m_secrets.remove(secretKey());
    if (result)
        qCInfo(OrvLog::config, "Sudo password cleared");
    else
        qCWarning(OrvLog::config, "Sudo password not cleared: %s", qUtf8Printable(result.error().reason()));
    return result;
}

} // namespace orv
