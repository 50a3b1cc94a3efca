#pragma once
// The desktop's services that the application keeps one of: the launcher badge, the
// global keys, the notifications, the default-app registration,
// the MCP servers, the WhatsApp bridge, the accessibility reader, the path probe, the
// shell completion, the sudo password, the local model setup and the folders the user
// authorised. The root builds one; each service is made the first time it is asked
// for, so a test's state builds only what it reaches. GUI thread.
#include <QString>

#include <memory>

namespace orv {

class AtSpiReader;
class CommandCompletionEngine;
class ConfigStore;
class DefaultAppRegistrar;
class DockPresenter;
class HotKeyManager;
class InodeBookmarkCodec;
class MCPManager;
class NotificationManager;
class OllamaSetupService;
class OrvAuthorizedLocationStore;
class PathProbe;
class ProviderAvailabilityService;
class StoreWriter;
class SudoManager;
class WhatsAppInstaller;
class WhatsAppStore;

class DesktopServices {
public:
    struct Parts {
        ConfigStore &config;
        StoreWriter &writer;
        // The application's base folder (authorized-locations.json).
        QString baseDirectory;
        // The sudo password and the MCP servers when the root was given its own (tests);
        // none: made here over the settings' secret store.
        SudoManager *sudo = nullptr;
        MCPManager *mcp = nullptr;
    };

    explicit DesktopServices(Parts parts);
    ~DesktopServices();
    DesktopServices(const DesktopServices &) = delete;
    DesktopServices &operator=(const DesktopServices &) = delete;

    AtSpiReader &accessibility();
    OrvAuthorizedLocationStore &authorizedLocations();
    CommandCompletionEngine &completion();
    DefaultAppRegistrar &defaultApps();
    DockPresenter &dock();
    // Released when the application quits, while the event loop still exists.
    HotKeyManager &hotKeys();
    MCPManager &mcp();
    NotificationManager &notifications();
    OllamaSetupService &ollamaSetup();
    PathProbe &pathProbe();
    ProviderAvailabilityService &providerAvailability();
    SudoManager &sudo();
    WhatsAppInstaller &whatsAppInstaller();
    WhatsAppStore &whatsApp();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
