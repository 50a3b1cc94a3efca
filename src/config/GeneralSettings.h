#pragma once
// Settings of the application as a whole: the start folder of new tabs and the
// appearance.
#include "config/Setting.h"
#include "models/AppearanceMode.h"

namespace orv::Settings {

// The user's home folder when missing; a stored empty text stays empty.
extern const Setting<QString> defaultDirectory;
extern const Setting<bool> askDirectoryOnNewTab;
extern const Setting<AppearanceMode> appearanceMode;
// The release whose notes were shown last; plain text, not announced.
extern const Setting<std::optional<QString>> lastSeenReleaseNotesVersion;
// The update check: whether it runs by itself after launch, and when it last ran (ISO 8601).
extern const Setting<bool> updaterAutomaticChecks;
extern const Setting<std::optional<QString>> updaterLastCheck;

} // namespace orv::Settings
