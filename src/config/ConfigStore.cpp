/*
 * Reads and writes settings as text in OrvPersistence and secrets in the given SecretStoring, and
 * emits changed() after an announced assignment. It holds only references to both, so they must
 * outlive it.
 */
#include "config/ConfigStore.h"

#include "config/KeychainSecretStore.h"

namespace orv {

ConfigStore::ConfigStore(OrvPersistence &store, SecretStoring &secrets, QObject *parent)
    : QObject(parent), m_store(store), m_secrets(secrets)
{
}

ConfigStore::~ConfigStore() = default;

std::optional<QString> ConfigStore::text(const char *key) const
{
    return m_store.getConfig(QString::fromLatin1(key));
}

// The write comes first so that an observer re-reading on changed() sees the new value.
void ConfigStore::setText(const char *key, const QString &text, bool announce)
{
    const QString name = QString::fromLatin1(key);
    m_store.setConfig(name, text);
    if (announce)
        Q_EMIT changed(name);
}

QString ConfigStore::secret(const SecretSetting &setting) const
{
    return m_secrets.value(setting.name()).value_or(QString());
}

SecretResult ConfigStore::setSecret(const SecretSetting &setting, const QString &text)
{
    SecretResult result = m_secrets.setOrRemove(text, setting.name());
    // A failed write emits nothing; the caller learns of it from the result.
    if (result)
        Q_EMIT changed(setting.name());
    return result;
}

std::optional<SecretResult> ConfigStore::setSecretIfChanged(const SecretSetting &setting, const QString &text)
{
    // With "abc" stored, " abc " returns nullopt, and so does blank text when no secret is stored.
    if (text.trimmed() == secret(setting))
        return std::nullopt;
    return setSecret(setting, text);
}

} // namespace orv

#include "moc_ConfigStore.cpp"
