/*
 * Translates between macOS bundle identifiers and the ids that programs show on a Linux desktop,
 * using one constant table. linuxIdsOf() reads a row from left to right, appIdOf() searches the
 * table from the Linux side, and listContains() expands each listed application through
 * linuxIdsOf(). The macOS side is compared exactly and the Linux side without case. There is no
 * mutable state, so the functions may be called from several threads at once.
 */
#include "platform/AppIdentities.h"

#include <array>
#include <utility>

namespace orv::AppIdentities {

namespace {

// One macOS id with its Linux ids. Rows may share a Linux id, and their order then matters to
// appIdOf().
struct Row {
    const char *appId;
    // Six is the width of the fullest rows; a seventh id for one application needs a larger array
    // here. The readers skip null slots, so a gap between ids would do no harm.
    std::array<const char *, 6> linuxIds; // unused slots are null
};

// The applications the lists and stores name by their macOS id, with the .desktop ids
// and window classes the same programs (or their Linux counterparts) show here.
constexpr Row kTable[] = {
    // Password managers; the keyring managers stand in for Keychain Access and Passwords.
    {"com.apple.keychainaccess",
     {"org.gnome.seahorse.Application", "seahorse", "org.kde.kwalletmanager5", "kwalletmanager5",
      "org.kde.kwalletmanager", nullptr}},
    {"com.apple.Passwords", {"org.gnome.World.Secrets", "secrets", "gnome-passwordsafe", nullptr, nullptr, nullptr}},
    {"com.1password.1password", {"1password", "com.1password.1Password", nullptr, nullptr, nullptr, nullptr}},
    {"com.agilebits.onepassword7", {"1password", "com.1password.1Password", nullptr, nullptr, nullptr, nullptr}},
    {"com.bitwarden.desktop", {"bitwarden", "com.bitwarden.desktop", nullptr, nullptr, nullptr, nullptr}},
    {"com.lastpass.LastPass", {"lastpass", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"com.lastpass.lastpassmacdesktop", {"lastpass", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"in.sinew.enpass-desktop", {"enpass", "Enpass", nullptr, nullptr, nullptr, nullptr}},
    {"org.keepassxc.keepassxc", {"org.keepassxc.KeePassXC", "keepassxc", nullptr, nullptr, nullptr, nullptr}},
    // Mail and chat.
    {"com.apple.mail", {"org.gnome.Evolution", "evolution", "thunderbird", "org.mozilla.Thunderbird",
                        "org.kde.kmail2", "geary"}},
    {"com.microsoft.teams2", {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux", "teams", nullptr, nullptr,
                              nullptr}},
    {"com.tinyspeck.slackmacgap", {"slack", "com.slack.Slack", nullptr, nullptr, nullptr, nullptr}},
    {"com.apple.MobileSMS", {"org.gnome.Chatty", "sm.puri.Chatty", nullptr, nullptr, nullptr, nullptr}},
    {"net.whatsapp.WhatsApp", {"whatsapp-for-linux", "com.github.eneshecan.WhatsAppForLinux", "whatsapp-desktop-linux",
                               nullptr, nullptr, nullptr}},
    {"com.microsoft.Outlook", {"outlook-for-linux", "prospect-mail", nullptr, nullptr, nullptr, nullptr}},
    {"com.hnc.Discord", {"discord", "com.discordapp.Discord", nullptr, nullptr, nullptr, nullptr}},
    {"ru.keepcoder.Telegram", {"org.telegram.desktop", "telegramdesktop", "telegram-desktop", nullptr, nullptr, nullptr}},
    // Terminals.
    {"com.apple.Terminal", {"org.gnome.Terminal", "gnome-terminal-server", "org.gnome.Console", "org.kde.konsole",
                            "konsole", "xterm"}},
    {"net.kovidgoyal.kitty", {"kitty", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"org.alacritty", {"Alacritty", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"com.github.wez.wezterm", {"org.wezfurlong.wezterm", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"com.mitchellh.ghostty", {"com.mitchellh.ghostty", nullptr, nullptr, nullptr, nullptr, nullptr}},
    // Browsers and editors.
    {"com.google.Chrome", {"google-chrome", "Google-chrome", nullptr, nullptr, nullptr, nullptr}},
    {"org.chromium.Chromium", {"chromium", "Chromium", nullptr, nullptr, nullptr, nullptr}},
    {"org.mozilla.firefox", {"firefox", "firefox-esr", "org.mozilla.firefox", nullptr, nullptr, nullptr}},
    {"com.brave.Browser", {"brave-browser", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"com.microsoft.edgemac", {"microsoft-edge", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"com.microsoft.VSCode", {"code", "Code", "com.visualstudio.code", nullptr, nullptr, nullptr}},
};

// The suffix is matched in lower case only, and an id without it comes back unchanged.
QString withoutDesktopSuffix(const QString &id)
{
    // Eight is the length of ".desktop": "org.kde.konsole.desktop" becomes "org.kde.konsole".
    return id.endsWith(QLatin1StringView(".desktop")) ? id.chopped(8) : id;
}

} // namespace

QStringList linuxIdsOf(const QString &appId)
{
    QStringList ids;
    for (const Row &row : kTable) {
        // The scan does not stop at a match, so if an application were given a second row, the ids
        // of both would be returned.
        if (appId != QLatin1StringView(row.appId))
            continue;
        for (const char *id : row.linuxIds) {
            if (id)
                ids.append(QString::fromLatin1(id));
        }
    }
    return ids;
}

QString appIdOf(const QString &linuxId)
{
    const QString id = withoutDesktopSuffix(linuxId);
    // The first row with the id wins. "1password" stands in two rows and gives
    // "com.1password.1password", the earlier one; swapping such rows would change the id that
    // callers get.
    for (const Row &row : kTable) {
        for (const char *candidate : row.linuxIds) {
            if (candidate && id.compare(QLatin1StringView(candidate), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(row.appId);
        }
    }
    // An unknown id goes back as it came, with any suffix still on it.
    return linuxId;
}

// Looks up from the listed side instead of calling appIdOf() on `seen`, because that would give
// only the first of several rows. This way a program seen as "lastpass" is found whether the list
// holds "com.lastpass.LastPass" or "com.lastpass.lastpassmacdesktop".
bool listContains(const QStringList &listed, const QString &seen)
{
    const QString id = withoutDesktopSuffix(seen);
    // A window without an id matches nothing, even if the list holds an empty entry.
    if (id.isEmpty())
        return false;
    for (const QString &app : listed) {
        // Covers lists that hold Linux ids directly: a listed "firefox" matches a seen
        // "firefox.desktop" through the shortened id. This comparison is case-sensitive.
        if (app == seen || app == id)
            return true;
        // A listed "com.google.Chrome" expands to its Linux ids, one of which equals
        // "google-chrome". An application the table lacks expands to nothing and has only the
        // direct comparison above.
        for (const QString &linuxId : linuxIdsOf(app)) {
            if (linuxId.compare(id, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace orv::AppIdentities
