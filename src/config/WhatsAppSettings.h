#pragma once
// Settings of the WhatsApp bridge.
#include "config/Setting.h"

namespace orv::Settings {

extern const Setting<bool> whatsappEnabled;
// The version of the installed bridge; kept by the installer, not announced.
extern const Setting<std::optional<QString>> whatsAppInstalledBridgeVersion;

} // namespace orv::Settings
