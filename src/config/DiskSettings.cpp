/*
 * Defines the disk scan setting, true until another value is stored.
 */
#include "config/DiskSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

constinit const Setting<bool> diskAnalyzerSkipDevDirs = SettingForms::boolean<true>("diskAnalyzerSkipDevDirs");

} // namespace orv::Settings
