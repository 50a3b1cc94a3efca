/*
 * Gathers the settings pages of the separate areas into one registry, which is filled completely
 * before it is handed out read-only.
 */
#include "ui/shell/ApplicationSettingsPages.h"

#include "ui/agent/AgentSettingsPages.h"
#include "ui/explorer/ExplorerSettingsPages.h"
#include "ui/media/MediaSettingsPages.h"
#include "ui/quickassist/QuickAssistSettingsPage.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/settings/SettingsPages.h"
#include "ui/whatsapp/WhatsAppSettingsPage.h"

namespace orv {

void registerApplicationSettingsPages(SettingsPageRegistry &pages)
{
    registerSettingsPages(pages);
    registerMediaSettingsPages(pages);
    registerQuickAssistSettingsPage(pages);
    registerAgentSettingsPages(pages);
    registerExplorerSettingsPages(pages);
    registerWhatsAppSettingsPage(pages);
}

std::shared_ptr<const SettingsPageRegistry> makeApplicationSettingsPages()
{
    // Writable only inside this function: the return converts it to a pointer to const, and no
    // writable copy is kept.
    auto pages = std::make_shared<SettingsPageRegistry>();
    registerApplicationSettingsPages(*pages);
    return pages;
}

} // namespace orv
