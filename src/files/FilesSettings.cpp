/*
 * Defines the explorer's settings; constinit has them initialized before any dynamic initializer
 * of the program runs.
 */
#include "files/FilesSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<bool> folderAutomationsEnabled = boolean<false>("folderAutomationsEnabled");
constinit const Setting<std::optional<QString>> recentDirectories = plainText("recentDirectories");

} // namespace orv::Settings
