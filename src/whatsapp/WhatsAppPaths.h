#pragma once
// The two folders of the WhatsApp feature: the data folder given to the bridge program
// and its "runtime" subfolder where the installer builds it. Each read creates the folder
// (0700); a failure to create it is ignored and the path returned anyway.
#include <QString>

namespace orv::WhatsAppPaths {

QString dataDir();
QString runtimeDir();

} // namespace orv::WhatsAppPaths
