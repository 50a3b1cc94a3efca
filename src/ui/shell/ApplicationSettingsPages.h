#pragma once
// The pages of the settings window: every area registers its page here, one line each,
// beside its tab kind.
#include <memory>

namespace orv {

class SettingsPageRegistry;

void registerApplicationSettingsPages(SettingsPageRegistry &pages);
// The registry filled by registerApplicationSettingsPages, read-only from then on.
std::shared_ptr<const SettingsPageRegistry> makeApplicationSettingsPages();

} // namespace orv
