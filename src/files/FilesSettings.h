#pragma once
// Settings of the file explorer: folder automations and the recent start folders.
#include "config/Setting.h"

namespace orv::Settings {

extern const Setting<bool> folderAutomationsEnabled;
// Up to five folder paths joined by '|', newest first; the folder prompt of new
// terminals keeps and reads it itself, without announcing it.
extern const Setting<std::optional<QString>> recentDirectories;

} // namespace orv::Settings
