/*
 * Makes each desktop service at the first call of its accessor and returns the same one from then
 * on. The accessors share one path: once() looks at the service's slot in Private, fills it if it
 * is empty and returns what it holds. What the makers need, such as the settings and the writer,
 * comes from the Parts kept beside the slots. The sudo and MCP accessors first look for an
 * instance supplied by the caller, and the WhatsApp store has the installer made before itself.
 */
#include "app/DesktopServices.h"

#include "ai/OllamaSetupService.h"
#include "ai/ProviderAvailabilityService.h"
#include "app/DockPresenter.h"
#include "app/HotKeyManager.h"
#include "app/NotificationManager.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/OrvAuthorizedLocationStore.h"
#include "integration/DefaultAppRegistrar.h"
#include "mcp/MCPManager.h"
#include "platform/AtSpiReader.h"
#include "platform/PathProbe.h"
#include "terminal/CommandCompletionEngine.h"
#include "terminal/SudoManager.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"

#include <QDBusConnection>

namespace orv {

// Members are destroyed from the bottom up, so the services go before the codec and the Parts they
// were built from. The settings and the writer are held by reference and must outlive this struct.
struct DesktopServices::Private {
    explicit Private(Parts parts) : parts(std::move(parts)) {}

    // The slot stays empty while `make` runs. A maker may therefore ask for another service, as
    // whatsApp() does, but asking for its own would recurse without end. A filled slot is never
    // replaced, so the references handed out stay valid until Private is destroyed.
    template <typename T, typename Make> T &once(std::unique_ptr<T> &slot, Make make)
    {
        if (!slot)
            slot = make();
        return *slot;
    }

    Parts parts;
    // Built along with Private and not on demand; it stands above the authorised-locations store,
    // which is constructed with it.
    InodeBookmarkCodec codec;
    // Each goes before what it serves: the store's bridge reads the installer.
    std::unique_ptr<AtSpiReader> accessibility;
    std::unique_ptr<OrvAuthorizedLocationStore> authorizedLocations;
    std::unique_ptr<CommandCompletionEngine> completion;
    std::unique_ptr<DefaultAppRegistrar> defaultApps;
    std::unique_ptr<DockPresenter> dock;
    std::unique_ptr<HotKeyManager> hotKeys;
    std::unique_ptr<MCPManager> mcp;
    std::unique_ptr<NotificationManager> notifications;
    std::unique_ptr<OllamaSetupService> ollamaSetup;
    std::unique_ptr<PathProbe> pathProbe;
    std::unique_ptr<ProviderAvailabilityService> providerAvailability;
    std::unique_ptr<SudoManager> sudo;
    std::unique_ptr<WhatsAppInstaller> whatsAppInstaller;
    std::unique_ptr<WhatsAppStore> whatsApp;
};

DesktopServices::DesktopServices(Parts parts) : d(std::make_unique<Private>(std::move(parts))) {}

// Defaulted here, where Private and the service types are complete, as their deletion requires.
DesktopServices::~DesktopServices() = default;

AtSpiReader &DesktopServices::accessibility()
{
    return d->once(d->accessibility, [] { return std::make_unique<AtSpiReader>(); });
}

OrvAuthorizedLocationStore &DesktopServices::authorizedLocations()
{
    return d->once(d->authorizedLocations, [this] {
        return std::make_unique<OrvAuthorizedLocationStore>(
            d->parts.baseDirectory + QStringLiteral("/authorized-locations.json"), d->codec, d->parts.writer);
    });
}

CommandCompletionEngine &DesktopServices::completion()
{
    return d->once(d->completion, [] { return std::make_unique<CommandCompletionEngine>(); });
}

DefaultAppRegistrar &DesktopServices::defaultApps()
{
    return d->once(d->defaultApps, [] { return std::make_unique<DefaultAppRegistrar>(); });
}

DockPresenter &DesktopServices::dock()
{
    // The session bus is asked for inside the maker, so creating DesktopServices alone does not
    // connect to it. The notifications do the same and get the same shared connection.
    return d->once(d->dock,
                   [this] { return std::make_unique<DockPresenter>(d->parts.config, QDBusConnection::sessionBus()); });
}

HotKeyManager &DesktopServices::hotKeys()
{
    return d->once(d->hotKeys, [] { return std::make_unique<HotKeyManager>(); });
}

MCPManager &DesktopServices::mcp()
{
    // A supplied manager is returned directly and the slot stays empty, so it remains the caller's
    // to delete and must outlive this object.
    if (d->parts.mcp)
        return *d->parts.mcp;
    return d->once(d->mcp, [this] { return std::make_unique<MCPManager>(d->parts.config.secrets()); });
}

NotificationManager &DesktopServices::notifications()
{
    return d->once(d->notifications,
                   [] { return std::make_unique<NotificationManager>(QDBusConnection::sessionBus()); });
}

OllamaSetupService &DesktopServices::ollamaSetup()
{
    return d->once(d->ollamaSetup, [this] { return std::make_unique<OllamaSetupService>(d->parts.config); });
}

PathProbe &DesktopServices::pathProbe()
{
    return d->once(d->pathProbe, [] { return std::make_unique<PathProbe>(); });
}

ProviderAvailabilityService &DesktopServices::providerAvailability()
{
    return d->once(d->providerAvailability,
                   [this] { return std::make_unique<ProviderAvailabilityService>(d->parts.config); });
}

SudoManager &DesktopServices::sudo()
{
    // Same rule as in mcp(): a supplied manager wins, and one made here uses the same secret store
    // of the settings.
    if (d->parts.sudo)
        return *d->parts.sudo;
    return d->once(d->sudo, [this] { return std::make_unique<SudoManager>(d->parts.config.secrets()); });
}

WhatsAppInstaller &DesktopServices::whatsAppInstaller()
{
    return d->once(d->whatsAppInstaller, [this] {
        return std::make_unique<WhatsAppInstaller>(WhatsAppInstaller::applicationConfig(d->parts.config));
    });
}

WhatsAppStore &DesktopServices::whatsApp()
{
    return d->once(d->whatsApp, [this] {
        // Goes through the accessor because the slot is still null if nobody has asked for the
        // installer yet. The bridge's configuration and the store then refer to one and the same
        // installer.
        WhatsAppInstaller &installer = whatsAppInstaller();
        // The store takes ownership of the bridge, while the installer stays owned by its slot;
        // that slot is declared above the store's, so the installer is destroyed after the store.
        return std::make_unique<WhatsAppStore>(
            std::make_unique<WhatsAppBridgeService>(WhatsAppBridgeService::applicationConfig(installer)), installer);
    });
}

} // namespace orv
