#pragma once
// Settings of the disk analyzer.
#include "config/Setting.h"

namespace orv::Settings {

// Leaves dependency and build folders (node_modules, .git, ...) out of a scan.
extern const Setting<bool> diskAnalyzerSkipDevDirs;

} // namespace orv::Settings
