#pragma once
// The folder automations' page of the settings window.
namespace orv {

class SettingsPageRegistry;

void registerExplorerSettingsPages(SettingsPageRegistry &pages);

} // namespace orv
