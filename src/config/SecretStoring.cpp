/*
 * Words secret store failures for the user and builds two conveniences on the store's basic state,
 * set and remove calls.
 */
#include "config/SecretStoring.h"

#include "platform/LocalizedStrings.h"

namespace orv {

QString SecretStoreError::reason() const
{
    switch (kind) {
    case Kind::encoding: return localized("secret.error.encoding");
    case Kind::verification: return localized("secret.error.verification");
    // Leaves the switch because the text depends on the status, tested below.
    case Kind::keychain: break;
    }
    if (status == kInteractionNotAllowed)
        return localized("secret.error.locked");
    if (status == kUserCanceled)
        return localized("secret.error.userCanceled");
    // Comes after the two known codes, so a locked store or a cancelled prompt keeps its localised
    // wording even when the service sent text.
    if (!systemMessage.isEmpty())
        return systemMessage;
    return localized("secret.error.keychainStatus") + u' ' + QString::number(status) + u')';
}

std::optional<QString> SecretStoring::value(const QString &key)
{
    const SecretState s = state(key);
    if (s.kind == SecretState::Kind::present)
        return s.value;
    return std::nullopt;
}

SecretResult SecretStoring::setOrRemove(const QString &value, const QString &key)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return remove(key);
    return set(trimmed, key);
}

} // namespace orv
