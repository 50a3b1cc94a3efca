/*
 * Defines the application-wide settings, each pairing a stored key with a value form and a
 * default; constinit has them initialized before any dynamic initializer runs.
 */
#include "config/GeneralSettings.h"

#include "config/SettingForms.h"
#include "platform/AppPaths.h"

namespace orv::Settings {

using namespace SettingForms;

// The default is computed from a function at run time, since the home folder cannot be a
// compile-time constant.
constinit const Setting<QString> defaultDirectory =
    text("defaultDirectory", [](const ConfigStore &) { return AppPaths::homeDirectory(); });
constinit const Setting<bool> askDirectoryOnNewTab = boolean<false>("askDirectoryOnNewTab");
constinit const Setting<AppearanceMode> appearanceMode = enumeration<AppearanceMode::system>("appearanceMode");
constinit const Setting<std::optional<QString>> lastSeenReleaseNotesVersion = plainText("lastSeenReleaseNotesVersion");
constinit const Setting<bool> updaterAutomaticChecks = boolean<true>("updaterAutomaticChecks");
constinit const Setting<std::optional<QString>> updaterLastCheck = plainText("updaterLastCheck");

} // namespace orv::Settings
