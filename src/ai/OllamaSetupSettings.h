#pragma once
// Where the local model setup sends the user and fetches the installer from, and the
// SHA-256 the installer must have to be run (empty: never run).
#include "config/Setting.h"

namespace orv::Settings {

extern const Setting<QString> ollamaInstallerURL;
extern const Setting<QString> ollamaInstallerSHA256;
extern const Setting<QString> ollamaDownloadPage;

} // namespace orv::Settings
