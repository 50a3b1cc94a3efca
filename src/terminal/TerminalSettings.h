#pragma once
// Settings of the terminal sessions.
#include "config/Setting.h"

namespace orv::Settings {

inline constexpr double kDefaultTerminalFontSize = 13;
inline constexpr double kMinTerminalFontSize = 8;
inline constexpr double kMaxTerminalFontSize = 36;

// Read as stored, without a range; a new size is clamped to [8, 36] and stored as a
// whole number.
extern const Setting<double> terminalFontSize;

} // namespace orv::Settings
