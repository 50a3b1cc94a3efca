#pragma once
// Settings of Quick Assist and of its screen-OCR hot key. Key codes and modifier
// flags are kept in the stored key-code and modifier-flag values.
#include "config/Setting.h"
#include "models/ProviderType.h"
#include "models/QuickAssistAction.h"

namespace orv::Settings {

extern const Setting<bool> quickAssistEnabled;
extern const Setting<qint64> quickAssistKeyCode;
extern const Setting<qint64> quickAssistModifiers;
// On when never set, but once stored only the exact "true" keeps it on.
extern const Setting<bool> ocrEnabled;
extern const Setting<qint64> ocrKeyCode;
extern const Setting<qint64> ocrModifiers;
extern const Setting<bool> quickAssistIncludeScreenshot;
extern const Setting<bool> quickAssistSensitiveGuard;
extern const Setting<bool> quickAssistLearnPreferences;
extern const Setting<bool> quickAssistMetricsEnabled;
extern const Setting<qint64> quickAssistContextChars;
// None when missing or empty; none is stored as the empty text.
extern const Setting<std::optional<QString>> quickAssistModel;
// None when missing, empty or unknown; none is stored as the empty text. Callers fall
// back to the default provider.
extern const Setting<std::optional<ProviderType>> quickAssistProvider;
// None when missing, "none" or unknown; none is stored as "none".
extern const Setting<std::optional<QuickAssistAction>> quickAssistDefaultAction;
// The panel's rectangle in the "{{x, y}, {w, h}}" text form; none when missing.
extern const Setting<std::optional<QString>> quickAssistPanelFrame;

} // namespace orv::Settings
