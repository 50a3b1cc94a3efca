#pragma once
// Quick Assist's page of the settings window.
namespace orv {

class SettingsPageRegistry;

void registerQuickAssistSettingsPage(SettingsPageRegistry &pages);

} // namespace orv
