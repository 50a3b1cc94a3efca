#include "ui/whatsapp/WhatsAppSettingsPage.h"

#include "app/AppState.h"
#include "app/DesktopServices.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/whatsapp/WhatsAppSettingsSection.h"
#include "whatsapp/WhatsAppStore.h"

namespace orv {

void registerWhatsAppSettingsPage(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::whatsapp, [](const SettingsPageContext &c) -> QWidget * {
        return new WhatsAppSettingsSection(c.config, c.state.desktop().whatsApp(), [s = &c.state] { s->openTab(TabMode::whatsapp); },
                                           c.parent);
    }));
}

} // namespace orv
