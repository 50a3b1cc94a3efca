/*
 * Binds the memory and personalisation settings to their storage keys at compile time. A changed
 * key would leave the value stored under the old one unread.
 */
#include "config/MemorySettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<bool> memoryEnabled = boolean<true>("memoryEnabled");
constinit const Setting<bool> memoryAutoCapture = boolean<true>("memoryAutoCapture");
constinit const Setting<bool> referenceChatHistory = boolean<true>("referenceChatHistory");
constinit const Setting<bool> systemProfileEnabled = boolean<true>("systemProfileEnabled");
constinit const Setting<PersonalityStyle> personalityStyle = enumeration<PersonalityStyle::direct>("personalityStyle");
// Without a stored text the instructions are an empty string.
constinit const Setting<QString> customInstructions = text("customInstructions", empty<QString>);

} // namespace orv::Settings
