/*
 * Defines the clipboard history's settings, with its own reading rule for the retention and a
 * built-in list of excluded applications for when none is stored.
 */
#include "config/ClipboardSettings.h"

#include "config/SettingForms.h"

#include <algorithm>

namespace orv::Settings {

using namespace SettingForms;

namespace {
// Clamps on reading: a stored 0 or -5 gives 1 and 48 stays 48, while text that is no integer gives
// nullopt, so ConfigStore::get() falls back to 12.
std::optional<qint64> parseRetention(const QString &stored)
{
    const auto hours = parseInteger(stored);
    return hours ? std::optional(std::max<qint64>(1, *hours)) : std::nullopt;
}

QStringList passwordManagers(const ConfigStore &)
{
    return {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.1password.1password"),
            QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.bitwarden.desktop"),
            QStringLiteral("com.lastpass.LastPass")};
}
} // namespace

// Off until a stored value turns it on.
constinit const Setting<bool> clipboardHistoryEnabled = boolean<false>("clipboardHistoryEnabled");
constinit const Setting<qint64> clipboardRetentionHours{"clipboardRetentionHours", constant<qint64(12)>,
                                                        parseRetention, formatInteger};
constinit const Setting<QStringList> clipboardExcludedApps = textList("clipboardExcludedApps", passwordManagers);

} // namespace orv::Settings
