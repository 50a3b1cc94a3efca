/*
 * Decides whether a captured source is a password manager, so that the request guard can refuse to
 * send from it. The id is compared with a fixed set first, and only an id that misses there goes
 * through AppIdentities.
 */
#include "quickassist/QuickAssistSensitivity.h"

#include "platform/AppIdentities.h"

namespace orv::QuickAssistSensitivity {

const QSet<QString> &vaultBundles()
{
    // Built on the first call and shared afterwards; the returned reference stays valid because
    // the set is a function static.
    static const QSet<QString> set{
        QStringLiteral("com.1password.1password"),        QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.agilebits.onepassword-osx"),  QStringLiteral("com.bitwarden.desktop"),
        QStringLiteral("com.lastpass.lastpassmacdesktop"), QStringLiteral("in.sinew.enpass-desktop"),
        QStringLiteral("com.dashlane.dashlanephonefinal"), QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("com.apple.keychainaccess"),       QStringLiteral("com.apple.Passwords")};
    return set;
}

bool isPasswordManager(const std::optional<QString> &bundleID)
{
    // An unknown source counts as no match.
    if (!bundleID || bundleID->isEmpty())
        return false;
    // Both sides are lowered because the set itself holds mixed case, as in com.apple.Passwords,
    // which contains() on a lowered id would miss.
    const QString id = bundleID->toLower();
    for (const QString &vault : vaultBundles()) {
        if (vault.toLower() == id)
            return true;
    }
    // A Linux id that names one of them (a keyring manager, KeePassXC's desktop id).
    return AppIdentities::listContains(QStringList(vaultBundles().cbegin(), vaultBundles().cend()), *bundleID);
}

} // namespace orv::QuickAssistSensitivity
