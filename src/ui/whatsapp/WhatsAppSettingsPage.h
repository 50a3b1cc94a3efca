#pragma once
// The WhatsApp integration's page of the settings window.
namespace orv {

class SettingsPageRegistry;

void registerWhatsAppSettingsPage(SettingsPageRegistry &pages);

} // namespace orv
