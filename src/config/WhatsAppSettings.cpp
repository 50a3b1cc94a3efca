/*
 * Defines two bridge settings as constant-initialised objects, so static initialisers elsewhere
 * can use them in any order.
 */
#include "config/WhatsAppSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<bool> whatsappEnabled = boolean<false>("whatsappEnabled");
constinit const Setting<std::optional<QString>> whatsAppInstalledBridgeVersion = plainText("wa.installed.bridgeVersion");

} // namespace orv::Settings
