/*
 * Builds both paths from the application's base directory; runtimeDir() goes through dataDir(), so
 * the parent folder is prepared before its subfolder.
 */
#include "whatsapp/WhatsAppPaths.h"

#include "platform/AppPaths.h"

namespace orv::WhatsAppPaths {

QString dataDir()
{
    const QString path = AppPaths::baseDirectory() + QStringLiteral("/whatsapp");
    (void)AppPaths::ensurePrivateDirectory(path);
    return path;
}

QString runtimeDir()
{
    const QString path = dataDir() + QStringLiteral("/runtime");
    (void)AppPaths::ensurePrivateDirectory(path);
    return path;
}

} // namespace orv::WhatsAppPaths
