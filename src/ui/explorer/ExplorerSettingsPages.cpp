#include "ui/explorer/ExplorerSettingsPages.h"

#include "app/FolderAutomationWiring.h"
#include "ui/explorer/FolderAutomationsView.h"
#include "ui/settings/SettingsPageRegistry.h"

namespace orv {

void registerExplorerSettingsPages(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::automations, [](const SettingsPageContext &c) -> QWidget * {
        return new FolderAutomationsView(c.state, folderAutomations(c.state), {}, c.parent);
    }));
}

} // namespace orv
