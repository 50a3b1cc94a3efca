#pragma once
// Settings of memories and personalisation: what the agent remembers and how it
// answers.
#include "config/Setting.h"
#include "models/PersonalityStyle.h"

namespace orv::Settings {

extern const Setting<bool> memoryEnabled;
extern const Setting<bool> memoryAutoCapture;
extern const Setting<bool> referenceChatHistory;
extern const Setting<bool> systemProfileEnabled;
extern const Setting<PersonalityStyle> personalityStyle;
extern const Setting<QString> customInstructions;

} // namespace orv::Settings
